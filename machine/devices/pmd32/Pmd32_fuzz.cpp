// Any bytes as what the computer sends the PMD 32 unit over the link, with the SD-card
// extension on a card of a few images, a folder, "images.cfg" and links to inside and outside
// the card. Between the bytes the unit runs and every byte it offers is taken. Nothing outside
// the card is created or changed.

#include <filesystem>
#include <string>

#include "Pmd32Link.h"
#include "common/file_helpers.h"
#include "common/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIdleSteps = 16;          // steps without a byte offered before the next is sent
constexpr int kMaxSteps = 1 << 16;      // per byte sent: the longest reply is 8 KB, a byte every 2 steps
const std::string kOutside(1280, 'o');

void MakeCard(const std::string& root)
{
    const std::string card = root + "card/";
    zv::fuzz::WriteScratchFile("card/images.cfg", "* kinds\r\nP32 80 36 2\r\nTEN 2 10 1\r\nONE 1 1\r\n");
    zv::fuzz::WriteScratchFile("card/Games/x.one", std::string(128, '\xE5'));
    zv::fuzz::WriteScratchFile("outside.ten", kOutside);
    CreateMediumFile(card + "a.ten", 2 * 10 * 128, 0xE5);
    CreateMediumFile(card + "b.one", 128, 0xE5);
    fs::create_directory_symlink(root, card + "up");
    fs::create_directory_symlink(card + "Games", card + "games2");
    fs::create_symlink(root + "outside.ten", card + "out.ten");
}

// Takes what the unit offers until it has been quiet for a while.
void Drain(Pmd32Link& link)
{
    for (int step = 0, quiet = 0; step < kMaxSteps && quiet < kIdleSteps; ++step) {
        if (link.Offered()) {
            link.Read(1);
            quiet = 0;
        } else {
            link.Step();
            ++quiet;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::fuzz;
    const std::string root = ScratchFolder();
    MakeCard(root);
    {
        Pmd32Link link;
        link.unit.SetSdRoot(true, root + "card");
        link.unit.MountImage(0, root + "card/a.ten", false);
        link.unit.MountImage(1, root + "card/b.one", true);
        link.Read(200);   // the first sync byte
        for (size_t i = 0; i < size; ++i) {
            link.board.WritePort(0x4C, data[i], 0);
            Drain(link);
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        ZV_FUZZ_CHECK(entry.path().filename() == "card" || entry.path().filename() == "outside.ten");
    ZV_FUZZ_CHECK(ReadWholeFile(root + "outside.ten") == kOutside);
    ClearScratch();
    return 0;
}
