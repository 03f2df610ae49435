// The settings document that ships with the program holds everything the program reads,
// each with the value it is read with by default.

#include "settings/logic/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/logic/settings_tables.h"

namespace {

// Walks a slash-separated path one child element per segment. When a segment is missing, n becomes
// a null node, the loop ends, and the null node is returned. On the last segment find gives npos,
// so substr takes the rest of the path.
pugi::xml_node Find(pugi::xml_node root, const std::string& path) {
    pugi::xml_node n = root;
    for (size_t start = 0; start <= path.size() && n;) {
        const size_t slash = path.find('/', start);
        n = n.child(path.substr(start, slash - start).c_str());
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return n;
}

class ShippedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The template file is read, so the version attribute still holds its configure
        // placeholder.
        const std::string file = std::string(ZV_SOURCE_DIR) + "/data/Zoravex.xml.in";
        ASSERT_TRUE(doc_.load_file(file.c_str())) << file;
        root_ = doc_.document_element();
    }
    pugi::xml_document doc_;
    pugi::xml_node root_;
};

}  // namespace

TEST_F(ShippedSettings, HoldEveryEntryWithItsDefault) {
    EXPECT_STREQ(root_.attribute("version").value(), "@PROJECT_VERSION@");
    for (const SettingsEntry& e : ShippedSettingsEntries()) {
        const pugi::xml_node element = Find(root_, e.path);
        ASSERT_TRUE(element) << e.path;
        // A null attribute name means the default is the element's own text rather than an
        // attribute value.
        if (e.attribute == nullptr) {
            EXPECT_EQ(element.child_value(), e.value) << e.path;
        } else {
            ASSERT_TRUE(element.attribute(e.attribute)) << e.path << "@" << e.attribute;
            EXPECT_EQ(element.attribute(e.attribute).value(), e.value) << e.path << "@" << e.attribute;
        }
    }
}

TEST_F(ShippedSettings, EveryPageReadsWithoutFallingBack) {
    SettingsReader reader(root_);
    ReadAllSettings(reader);
    // Every model index is read as well, so each model's section is checked whichever model is
    // current.
    for (int m = 0; m < kModelCount; ++m) ReadModel(reader, m);
    // The streamed message is only evaluated on failure, so front() is only called when Missing()
    // has at least one entry.
    EXPECT_TRUE(reader.Missing().empty()) << reader.Missing().front();
    EXPECT_EQ(ReadCurrentModel(reader), kModelC2717);
    EXPECT_TRUE(ReadSound(reader).directSound);
}

TEST_F(ShippedSettings, FirstOkWritesNothingNew) {
    // the first start fills every page and stores them: the shipped values are the defaults
    SettingsReader reader(root_);
    SettingsValues v = ReadAllSettings(reader);
    v.storages.raomVersion = 0;
    StoreMarks marks;
    // An empty change list means storing the values just read from the shipped document reports no
    // change code at all.
    EXPECT_EQ(StoreSettings(root_, v, marks), ChangeList{});
}
