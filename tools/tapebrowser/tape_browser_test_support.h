#pragma once
// The tape browser's tests share these: tapes built from blocks, a scripted window, a machine
// that loads through the tape interface's USART, and the fixture with its language texts.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "IifTape.h"
#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"
#include "tape_browser.h"
#include "tape_record.h"

namespace tape_browser_testing {

using Bytes = std::vector<uint8_t>;
using Answer = TapeBrowserUi::Answer;

// ---- Tapes ----

struct TestBlock {
    bool header = true;
    Bytes data;
    const char* name = "T";
    uint8_t number = 1;
    uint8_t type = '?';
    uint16_t start = 0x8000;
};

inline Bytes WithSum(const Bytes& data)
{
    Bytes body = data;
    body.push_back(ByteSum(data.data(), data.size()));
    return body;
}

// The bytes a block puts on tape: preamble, header and body with its sum, or the data alone.
inline Bytes TapeBytes(const TestBlock& b)
{
    Bytes out;
    if (b.header) {
        AppendHeaderBytes(out, MakePtpHeader(b.number, b.type, b.start, static_cast<uint16_t>(b.data.size() - 1), b.name));
        const Bytes body = WithSum(b.data);
        out.insert(out.end(), body.begin(), body.end());
    } else {
        out = b.data;
    }
    return out;
}

inline Bytes Ptp(const std::vector<TestBlock>& blocks)
{
    Bytes out;
    for (const TestBlock& b : blocks) {
        if (b.header) {
            AppendHeaderRecord(out, MakePtpHeader(b.number, b.type, b.start, static_cast<uint16_t>(b.data.size() - 1), b.name));
            const Bytes body = WithSum(b.data);
            AppendPtpRecord(out, body.data(), body.size());
        } else {
            AppendPtpRecord(out, b.data.data(), b.data.size());
        }
    }
    return out;
}

inline Bytes Pmd(const std::vector<TestBlock>& blocks)
{
    Bytes out;
    for (const TestBlock& b : blocks) {
        const Bytes bytes = TapeBytes(b);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    return Bytes(text.begin(), text.end());
}

// Three small blocks and a headless one between them: 0 A, 1 B, 2 headless, 3 C.
inline const std::vector<TestBlock> kFourBlocks = {
    {true, {1, 2, 3}, "A"},
    {true, {9}, "B"},
    {false, {7, 7}},
    {true, {5, 6}, "C"},
};

// ---- The window, scripted ----

class FakeUi : public TapeBrowserUi {
public:
    struct Shown {
        std::string title, message, arg, arg2;
        bool warning = false;
    };

    std::deque<std::string> files;   // the dialogs' answers in turn; "" cancels
    std::deque<Answer> answers;
    // The question before a save replaces the tape's file that another program changed: the
    // files it named, and its answers in turn (none: Cancel).
    std::vector<std::string> replaceQuestions;
    std::deque<Answer> replaceAnswers;
    // The question before a save whose file would read back without blocks of the list, and
    // its answers in turn (none: Cancel).
    std::vector<Shown> saveQuestions;
    std::deque<Answer> saveAnswers;
    std::vector<std::string> dialogStarts;
    int recordDialogs = 0;   // of them, the record tape's
    std::vector<SaveDialog> saveDialogs;
    std::vector<Shown> errors;
    int questions = 0;
    std::atomic<int> playChanged{0};

    // The header dialog: what it was filled with, and what it answers. editHeader may change
    // the fields and gives OK or not; without it the dialog closes with OK.
    std::vector<HeaderFields> headers;
    std::function<bool(HeaderFields&)> editHeader;
    std::deque<Answer> logAnswers;
    std::vector<std::string> logQuestions;   // "text file|log file"
    std::vector<std::string> openedUrls;
    bool viewerFound = true;   // whether OpenUrl finds a program for the file
    std::vector<int> rowsChanged;
    int busy = 0;

    bool ChooseTapeToOpen(std::string& path) override { return Choose(path); }
    bool ChooseTapeToSave(std::string& path) override { return Choose(path); }
    bool ChooseTapeToRecordInto(std::string& path) override
    {
        ++recordDialogs;
        return Choose(path);
    }
    bool ChooseFileToAdd(std::string& path) override { return Choose(path); }
    bool ChooseTextFile(std::string& path) override { return Choose(path); }
    bool ChooseFileToSave(SaveDialog dialog, std::string& path) override
    {
        saveDialogs.push_back(dialog);
        return Choose(path);
    }
    bool EditHeader(HeaderFields& fields) override
    {
        headers.push_back(fields);
        return editHeader ? editHeader(fields) : true;
    }
    Answer AskSaveChanges() override
    {
        ++questions;
        return Next(answers);
    }
    Answer AskReplaceChangedTape(std::string_view path) override
    {
        replaceQuestions.emplace_back(path);
        return Next(replaceAnswers);
    }
    Answer AskSaveAnyway(std::string_view title, std::string_view message, std::string_view arg1,
                         std::string_view arg2) override
    {
        saveQuestions.push_back({std::string(title), std::string(message), std::string(arg1), std::string(arg2)});
        return Next(saveAnswers);
    }
    Answer AskImportLog(std::string_view textFile, std::string_view logFile) override
    {
        logQuestions.push_back(std::string(textFile) + "|" + std::string(logFile));
        return Next(logAnswers);
    }
    bool OpenUrl(const std::string& path) override
    {
        openedUrls.push_back(path);
        return viewerFound;
    }
    void ShowError(std::string_view title, std::string_view message, std::string_view arg) override
    {
        errors.push_back({std::string(title), std::string(message), std::string(arg), {}, false});
    }
    void ShowWarning(std::string_view title, std::string_view message, std::string_view arg1,
                     std::string_view arg2) override
    {
        errors.push_back({std::string(title), std::string(message), std::string(arg1), std::string(arg2), true});
    }
    void ShowBusy(bool on) override { busy += on ? 1 : -1; }
    void ListChanged() override {}
    void RowChanged(int index) override { rowsChanged.push_back(index); }
    void ControlsChanged() override {}
    void PlayChanged() override { ++playChanged; }

private:
    static Answer Next(std::deque<Answer>& queue)
    {
        if (queue.empty())
            return Answer::kCancel;
        const Answer a = queue.front();
        queue.pop_front();
        return a;
    }
    bool Choose(std::string& path)
    {
        dialogStarts.push_back(path);
        if (files.empty())
            return false;
        const std::string next = files.front();
        files.pop_front();
        if (next.empty())
            return false;
        path = next;
        return true;
    }
};

// ---- A machine that loads through the USART, version 1 ----

constexpr int kStep = 100;                 // cycles a clock call
constexpr uint8_t kTapeMode = 0xCD;        // asynchronous, x1, 8 bits, 2 stop bits
constexpr uint8_t kEnableAll = 0x25;       // TxEN, RxE, RTS
constexpr int64_t kBlockCycles = int64_t{20000} * IifTape::kFlipCycles;   // more than any test block takes

class Deck {
public:
    explicit Deck(TapeBrowser& browser) : browser_(browser)
    {
        tape.WritePort(0x1D, kTapeMode, 0);
        tape.WritePort(0x1D, kEnableAll, 0);
    }
    // As the machine assembly does before it deletes the interface.
    ~Deck() { browser_.SetTapeInterface(nullptr); }

    IifTape tape{1, IifTape::kVersion1};
    Bytes received;

    void Step()
    {
        tape.Clock(0, kStep);
        if (tape.ReadPort(0x1D, 0) & 0x02)
            received.push_back(tape.ReadPort(0x1C, 0));
        // the shell's 50 ms step, more often than real
        if (++steps_ % 64 == 0)
            browser_.SyncPlayState();
    }

    void Run(int64_t cycles)
    {
        for (int64_t done = 0; done < cycles; done += kStep)
            Step();
    }

    // Runs until the browser's Play button comes up; false when it did not within the limit.
    bool PlayToStop(int64_t limit)
    {
        for (int64_t done = 0; done < limit; done += kStep) {
            Step();
            if (!browser_.IsPlayDown())
                return true;
        }
        return false;
    }

    // The machine saves bytes through the USART.
    void Save(const Bytes& bytes)
    {
        for (uint8_t b : bytes)
            tape.WritePort(0x1C, b, 0);
    }

private:
    TapeBrowser& browser_;
    int steps_ = 0;
};

class TapeBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedAppDir_ = AppDir;
        AppDir = std::string(ZV_TEST_DATA_DIR) + "/";
        LoadLanguageStore("fixture");
    }
    void TearDown() override
    {
        FreeLanguage();
        AppDir = savedAppDir_;
    }

    std::string Tape(const char* name, const Bytes& bytes)
    {
        const std::string path = dir / name;
        WriteBytes(path, bytes);
        return path;
    }

    TempDir dir;
    FakeUi ui;

private:
    std::string savedAppDir_;
};

}  // namespace tape_browser_testing
