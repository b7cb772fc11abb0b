/*
 * Judges the paths of an uninstall script from their text alone and returns a reason ready to
 * print, or an empty string when there is nothing to report. Both functions first drop the values
 * that cannot be judged here, then let FormOfPath choose the wording and DepthBelowDrive single
 * out drive roots. An entry with /s goes through a stricter set of cases than a plain one, since
 * it concerns a folder with its whole tree.
 */
#include "erasor_refusals.h"

#include "removal_paths.h"

namespace {

constexpr const char* kEnds = ": Erasor ends with the /s notice before removing anything";
constexpr const char* kPassedOver = ": Erasor passes it over";

}  // namespace

std::string ErasorRefusalOfEntry(const std::string& value) {
    const TDelFilesPattern parsed = SplitDelFilesSuffixes(value);
    const std::string& pattern = parsed.Pattern;
    const bool recursive = parsed.Recursive;
    // ".." has a warning of its own.
    if (pattern.empty() || pattern.find("..") != std::string::npos) return {};
    // Comes before the placeholder test, so an entry with /s and no subfolder is reported even
    // when it contains "%".
    if (recursive && WrittenRecursiveFolder(pattern).empty())
        return "uses /s without a subfolder: Erasor stops there and removes nothing from this entry on";
    // Placeholders get their values on the user's machine only.
    if (pattern.find('%') != std::string::npos) return {};
    const TPathForm form = FormOfPath(pattern);
    if (recursive) {
        // The entry is judged without the script's Dir, so a sample folder takes its place; an
        // empty result means refusal, and the form then only picks the wording.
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
    // An empty value has no colon and leaves here, which keeps base.back() below valid.
    if (value.find('%') != std::string::npos || value.find(':') == std::string::npos) return {};
    std::string base = value;
    if (base.back() != '\\') base += '\\';
    const std::string stops = ": Erasor stops with \"Angabe Dir=" + base + " fehlerhaft\" and removes no files";
    switch (FormOfPath(base)) {
    case TPathForm::Absolute:
        return DepthBelowDrive(NormalizedFolder(base)) == 0 ? "Dir is a drive root" + stops : std::string();
    case TPathForm::DriveRelative: return "Dir is drive-relative" + stops;
    default: return "Dir has \"/\" or a colon inside" + stops;
    }
}
