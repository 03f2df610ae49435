// The recent files' removal of missing entries, which runs at every showing of the File menu, on
// lists longer than the menu keeps (a document the program did not cut, every file missing): one
// pass over the children, against the removal of each entry found by its position from the first
// child, as it was done before.
#include <benchmark/benchmark.h>

#include <string>

#include <pugixml.hpp>

#include "RecentFiles.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"

namespace {

std::string RecentXml(int entries) {
    std::string xml = "<Zoravex>\n  <Recent>\n";
    for (int i = 0; i < entries; ++i) xml += "    <RecentFile>/zv-bench-none/f" + std::to_string(i) + ".ptp</RecentFile>\n";
    return xml + "  </Recent>\n</Zoravex>\n";
}

// The removal as it was: every position from the last, each entry found from the first child.
void RemoveByPosition(pugi::xml_node recent) {
    int count = 0;
    for (pugi::xml_node n = recent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) ++count;
    for (int position = count - 1; position >= 0; --position) {
        const pugi::xml_node entry = XmlChildElementAt(recent, position);
        if (IsRecentFile(entry) && FileSizeOf(MakeAbsolutePath(entry.child_value())) < 0) XmlRemoveChild(recent, position);
    }
}

template <void (*Remove)(pugi::xml_node)>
void BM_RemoveMissing(benchmark::State& state) {
    const std::string xml = RecentXml(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        pugi::xml_document doc;
        doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
        const pugi::xml_node recent = doc.child("Zoravex").child("Recent");
        state.ResumeTiming();
        Remove(recent);
        benchmark::DoNotOptimize(recent.first_child());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_TEMPLATE(BM_RemoveMissing, RemoveMissingRecentFiles)->Arg(1000)->Arg(4000)->Arg(27000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RemoveMissing, RemoveByPosition)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
