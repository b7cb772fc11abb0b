/*
 * Holds the tables of known keys and sections as static data. Each function builds its table at
 * its first call and returns a reference to that same object from then on, so callers may keep the
 * reference. The entries are pointers to the name arrays; compare them by text, since a constexpr
 * array in a header has a separate copy, at its own address, in each source file that includes it.
 */
#include "section_keys.h"

using namespace ScriptKey;

const TSectionKeys& InstallProjectKeys() {
    static const TSectionKeys keys{
        {Name, HeadLine, Path,   FromBrisk, IPath, Group,  ParentGroup,  Color1, Color2,      Talk, Memo, Version, WWW,
         CR,   EMail,    Instit, Publisher, Bytes, Need83, RestorePoint, DelExt, RegistryNode},
        {Part, Win, WSys, W32Sys, WinSys, Exec, Font},
        {{FontName, Font}}};
    return keys;
}

// Register stands under both the plain keys and the lists, because a part may have Register itself
// as well as Register1, Register2 and so on. A paired key's second name must also stand among the
// lists, as File does for FileNoCopy.
const TSectionKeys& InstallPartKeys() {
    static const TSectionKeys keys{{WinVersion,      Dir,      TDir,     Cond,         Install,   Fak,
                                    AbortText,       HeadLine, Register, RegisterCond, Extension, UnInst,
                                    ScriptKey::Name, UIcon,    GroupReg, Execute,      Icon,      IconNr,
                                    DefDir,          Parm,     Group},
                                   {Register, RegisterX, URLDir, Del, File, FileMacro, Hold},
                                   {{FileNoCopy, File},
                                    {FileOverride, File},
                                    {FileReadOnly, File},
                                    {FileN, File},
                                    {Code, File},
                                    {FileMacroN, FileMacro},
                                    {FileMacroOverride, FileMacro},
                                    {URLSha, URLDir}}};
    return keys;
}

const TSectionKeys& RegisterSectionKeys() {
    static const TSectionKeys keys{{}, {RegisterEntry}, {}};
    return keys;
}

const TSectionKeys& StopRunKeys() {
    static const TSectionKeys keys{{}, {StopRunEntry}, {}};
    return keys;
}

const TSectionKeys& NumberedListKeys() {
    static const TSectionKeys keys{{}, {Numbered}, {}};
    return keys;
}

const TSectionKeys& UninstallProjectKeys() {
    static const TSectionKeys keys{{Name, UnInstall, RegistryNode}, {}, {}};
    return keys;
}

const TSectionKeys& DelFilesKeys() {
    static const TSectionKeys keys{{Dir}, {Numbered}, {}};
    return keys;
}

const std::vector<const TScriptChar*>& InstallSections() {
    using namespace ScriptSection;
    // Register needs its namespace here: ScriptKey and ScriptSection both have one, and the bare
    // name would be ambiguous.
    static const std::vector<const TScriptChar*> sections{Project, Headline, ScriptSection::Register, StopRun,
                                                          CheckRun};
    return sections;
}

const std::vector<const TScriptChar*>& UninstallSections() {
    using namespace ScriptSection;
    static const std::vector<const TScriptChar*> sections{Project,   CheckRun,           CheckNoSubkeys, DelFiles,
                                                          DelGroups, DelRegistryMachine, DelRegistryUser};
    return sections;
}
