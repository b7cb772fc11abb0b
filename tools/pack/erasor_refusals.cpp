/*
 * Explains, from the text of an uninstall script alone, why an entry or its Dir would be refused.
 * Both functions return the reason as a piece of a sentence, or an empty string when there is
 * nothing to report. They sort a path by its form and then measure how deep it lies below the
 * drive. The endings differ by effect: one kind of refusal stops the whole removal, the other
 * skips a single entry.
 */
#include "erasor_refusals.h"

#include "removal_paths.h"

namespace {

constexpr const char* kEnds = ": Erasor ends with the /s notice before removing anything";
constexpr const char* kPassedOver = ": Erasor passes it over";

bool EndsWith(const std::string& text, const std::string& end) {
    // The length test comes first, because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string ErasorRefusalOfEntry(const std::string& value) {
    std::string pattern = value;
    // The suffixes come off from the outside in: "Temp\*.* /s,p" loses ",p", then "/s", then the
    // blank before it, leaving "Temp\*.*".
    if (EndsWith(pattern, ",p")) pattern.resize(pattern.size() - 2);
    const bool recursive = EndsWith(pattern, "/s");
    if (recursive) {
        pattern.resize(pattern.size() - 2);
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    }
    // ".." has a warning of its own.
    if (pattern.empty() || pattern.find("..") != std::string::npos) return {};
    // Runs before the placeholder exit below, so a recursive entry without a folder is reported
    // even when its file name holds a "%".
    if (recursive) {
        // As written: the folder part without one trailing and one leading backslash.
        std::string written = RemovalFolderPart(pattern);
        if (!written.empty() && written.back() == '\\') written.pop_back();
        if (!written.empty() && written[0] == '\\') written.erase(0, 1);
        if (written.empty())
            return "uses /s without a subfolder: Erasor stops there and removes nothing from this entry on";
    }
    // Placeholders get their values on the user's machine only.
    if (pattern.find('%') != std::string::npos) return {};
    const TPathForm form = FormOfPath(pattern);
    if (recursive) {
        // The script's Dir is not passed in, so a fixed sample takes its place. A folder in the
        // result means the entry is accepted; an empty result is a refusal, and the form only
        // picks the wording.
        if (!RecursiveFolderOf(pattern, "A:\\Dir").empty()) return {};
        switch (form) {
        case TPathForm::Relative: return "uses /s on Dir itself" + std::string(kEnds);
        case TPathForm::Absolute:
            return "uses /s on a folder less than two levels below a drive root" + std::string(kEnds);
        case TPathForm::DriveRelative: return "uses /s on a drive-relative path" + std::string(kEnds);
        case TPathForm::Unusable:
            return "uses /s on a path with \"/\" or a colon inside, which names no folder" + std::string(kEnds);
        }
    }
    // Without /s a bad path costs only its own entry. Relative paths are accepted here, since Dir
    // is judged separately.
    switch (form) {
    case TPathForm::DriveRelative: return "names a drive-relative path" + std::string(kPassedOver);
    case TPathForm::Unusable:
        return "has \"/\" or a colon inside its path, which names no folder" + std::string(kPassedOver);
    case TPathForm::Absolute:
        if (DepthBelowDrive(NormalizedFolder(RemovalFolderPart(pattern))) == 0)
            return "names files in a drive root" + std::string(kPassedOver);
        return {};
    case TPathForm::Relative: return {};
    }
    return {};
}

std::string ErasorRefusalOfDir(const std::string& value) {
    // Requiring a colon also keeps an empty value away from base.back() below.
    if (value.find('%') != std::string::npos || value.find(':') == std::string::npos) return {};
    std::string base = value;
    // A bare "C:" is judged, and quoted in the message, as "C:\".
    if (base.back() != '\\') base += '\\';
    const std::string stops = ": Erasor stops with \"Angabe Dir=" + base + " fehlerhaft\" and removes no files";
    switch (FormOfPath(base)) {
    case TPathForm::Absolute:
        return DepthBelowDrive(NormalizedFolder(base)) == 0 ? "Dir is a drive root" + stops : std::string();
    case TPathForm::DriveRelative: return "Dir is drive-relative" + stops;
    default: return "Dir has \"/\" or a colon inside" + stops;
    }
}
