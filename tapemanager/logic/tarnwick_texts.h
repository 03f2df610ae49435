#pragma once
// Tarnwick's texts. It has no language file: its captions and messages are Slovak, built in.

#include <cstdint>
#include <string>

#include "tape_file.h"

namespace tarnwick_text {

constexpr const char* kProgramName = "Tarnwick";
constexpr const char* kCaption = "Páska";
constexpr const char* kErrorTitle = "Chyba";
constexpr const char* kQuestionTitle = "Otázka";
constexpr const char* kAboutTitle = "O programe";

constexpr const char* kOpenTapeTitle = "Otvoriť pásku...";
constexpr const char* kSaveAsTitle = "Uložiť ako...";
constexpr const char* kAddFileTitle = "Pridať súbor...";
constexpr const char* kTapeFilter = "Súbory pások (*.ptp)|*.ptp;*.pmd|Všetky súbory (*.*)|*.*";
constexpr const char* kPtpFilter = "Súbory pások (*.ptp)|*.ptp";
constexpr const char* kAllFilesFilter = "Všetky súbory (*.*)|*.*";

constexpr const char* kChangedTape = "Obsah pásky sa zmenil a nebol uložený. Uložiť?";
constexpr const char* kPlayDeviceFailed = "Nepodarilo sa inicializovať prehrávacie audio zariadenie!";
constexpr const char* kRecordDeviceFailed = "Nepodarilo sa inicializovať záznamové audio zariadenie!";

constexpr const char* kTipHeaderSum = "Chybné CRC hlavičky súboru";
constexpr const char* kTipBodyLength = "Chybná dĺžka tela súboru - ";
constexpr const char* kTipBodySum = "Chybné CRC tela súboru";

constexpr const char* kTypeMissing = "Zadajte typ súboru.";
constexpr const char* kTypeNotPrintable = "Nedovolený znak ako typ súboru.";
constexpr const char* kNameMissing = "Zadajte meno súboru.";
constexpr const char* kNameNotPrintable = "Meno obsahuje nedovolené znaky.";
constexpr const char* kBadValues = "Zadajte správne hodnoty ako 'Začiatok' a 'Dĺžka'!";

inline std::string CannotOpen(const std::string& path) { return "Súbor '" + path + "' sa nepodarilo otvoriť!"; }
inline std::string CannotCreate(const std::string& path) { return "Súbor '" + path + "' sa nepodarilo vytvoriť!"; }
// A save over the tape's file, which another program has replaced or changed since it was read.
inline std::string ReplaceChanged(const std::string& path)
{
    return "Súbor '" + path + "' od otvorenia pásky zmenil iný program. Nahradiť ho?";
}
// A tape file larger than a tape is read, and a save or an append that would make one.
inline std::string TapeTooLarge(const std::string& path, int64_t limit)
{
    return "Súbor '" + path + "' je väčší ako limit pásky " + std::to_string(limit) +
           " bajtov a nemožno ho otvoriť ako pásku!";
}
inline std::string OverTapeLimit(const std::string& path, int64_t limit)
{
    return "Páska v súbore '" + path + "' by bola väčšia ako limit pásky " + std::to_string(limit) +
           " bajtov a nedala by sa znova otvoriť; nič sa nezapísalo!";
}
inline std::string TooLong(const std::string& path)
{
    return "Súbor '" + path + "' je príliš dlhý!\nMaximálna veľkosť pridávaného súboru je 65535 bytov.";
}
// Asked before a save whose tape file would open as another tape than the list, before anything
// is written: the blocks to save and those the file would open with, and the rows of the list
// whose blocks would be lost and changed (none: empty).
inline std::string SaveReadsBack(const std::string& path, size_t listed, size_t read, const std::string& lost,
                                 const std::string& changed)
{
    std::string text = "Ak by sa páska uložila do súboru '" + path +
                       "', znova by sa neotvorila tak, ako je v zozname. Blokov na uloženie: " + std::to_string(listed) +
                       "; po otvorení by ich bolo: " + std::to_string(read) + ".";
    if (!lost.empty())
        text += " Riadky zoznamu, ktorých bloky by sa stratili: " + lost + ".";
    if (!changed.empty())
        text += " Riadky zoznamu, ktorých bloky by sa zmenili: " + changed + ".";
    return text + "\nUložiť ju aj tak?";
}
// Records appended to a PMD tape would read back as one block of garbage.
inline std::string RecordIntoPmd(const std::string& path)
{
    return "Súbor '" + path + "' je páska PMD, do ktorej sa záznam pridať nedá! Vyberte pásku PTP.";
}
// A block recorded into a tape that would not read back after it, each case in its own words.
inline std::string AppendNotRead(const std::string& path, const TapeAppendCheck& check)
{
    const std::string file = "'" + path + "'";
    const std::string at = std::to_string(check.readsTo);
    std::string text;
    switch (check.cause) {
    case TapeAppendCheck::Cause::kBytesAfterRecords:
        text = "Páska v súbore " + file + " má od bajtu " + at +
               " bajty, ktoré netvoria celý záznam: blok pridaný za ne by sa späť neprečítal";
        break;
    case TapeAppendCheck::Cause::kNoTape:
        text = "Súbor " + file + " neobsahuje pásku (má " + std::to_string(check.held) +
               " B a nečíta sa ako žiadny blok): blok pridaný na jeho koniec by sa späť neprečítal";
        break;
    case TapeAppendCheck::Cause::kHeaderWithoutBody:
        text = "Páska v súbore " + file + " končí záznamom hlavičky bez tela, ktorý začína na bajte " + at +
               ": blok pridaný zaň by sa prečítal ako jeho telo";
        break;
    case TapeAppendCheck::Cause::kUnderSmallestTape:
        text = "Páska v súbore " + file + " by mala dĺžku " + std::to_string(check.size) +
               " B; páska kratšia ako 65 B sa nečíta ako žiadny blok";
        break;
    case TapeAppendCheck::Cause::kNone:
    case TapeAppendCheck::Cause::kRecordsReadOtherwise:
        text = "Blok pridaný na pásku v súbore " + file + " by sa od bajtu " + at +
               " neprečítal tak, ako bol zapísaný";
        break;
    }
    return text + "; nič sa nezapísalo!";
}
// Asked before recorded blocks are added to a file chosen that holds a tape: it is added to, never
// replaced.
inline std::string RecordAppend(const std::string& path)
{
    return "Súbor '" + path + "' už obsahuje pásku: nahraté bloky sa pridajú na jej koniec. Pridať ich?";
}
inline std::string About(const std::string& version) { return std::string(kProgramName) + "\nVerzia " + version; }

}  // namespace tarnwick_text
