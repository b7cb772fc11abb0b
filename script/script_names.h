#pragma once
// The names of the install and uninstall scripts' sections and keys, spelt as
// the scripts spell them (the programs compare them without case). Setup,
// Erasor and the packer's script checker read scripts by these names only;
// section_keys.h says which keys each section holds.
//
// The two scripts pair up where the uninstall script names what the install
// script made: [Project] Name (the installs record value) in both, a part's
// Name and the uninstall script's UnInstall (the program-list entry), a part's
// GroupReg and a [DelGroups] entry (the record of the program groups), a
// part's UnInst and the uninstall script itself.
#include "script_text.h"

namespace ScriptSection {
// Install script, besides the part sections that [Project] Part1, Part2, ... name.
constexpr TScriptChar Project[] = SCRIPT_TEXT("Project");
constexpr TScriptChar Headline[] = SCRIPT_TEXT("Headline");
constexpr TScriptChar Register[] = SCRIPT_TEXT("Register");
constexpr TScriptChar StopRun[] = SCRIPT_TEXT("StopRun");
constexpr TScriptChar CheckRun[] = SCRIPT_TEXT("CheckRun");  // in the uninstall script too
// Uninstall script, besides Project and CheckRun.
constexpr TScriptChar CheckNoSubkeys[] = SCRIPT_TEXT("CheckNoSubkeys");
constexpr TScriptChar DelFiles[] = SCRIPT_TEXT("DelFiles");
constexpr TScriptChar DelGroups[] = SCRIPT_TEXT("DelGroups");
constexpr TScriptChar DelRegistryMachine[] = SCRIPT_TEXT("DelRegistryMachine");
constexpr TScriptChar DelRegistryUser[] = SCRIPT_TEXT("DelRegistryUser");
}  // namespace ScriptSection

namespace ScriptKey {
// [Project] of the install script.
constexpr TScriptChar Name[] = SCRIPT_TEXT("Name");          // also a part's and the uninstall script's [Project]
constexpr TScriptChar HeadLine[] = SCRIPT_TEXT("HeadLine");  // also a part's
constexpr TScriptChar Path[] = SCRIPT_TEXT("Path");
constexpr TScriptChar FromBrisk[] = SCRIPT_TEXT("fromBrisk");
constexpr TScriptChar IPath[] = SCRIPT_TEXT("IPath");
constexpr TScriptChar Group[] = SCRIPT_TEXT("Group");  // also a part's
constexpr TScriptChar ParentGroup[] = SCRIPT_TEXT("ParentGroup");
constexpr TScriptChar Color1[] = SCRIPT_TEXT("Color1");
constexpr TScriptChar Color2[] = SCRIPT_TEXT("Color2");
constexpr TScriptChar Talk[] = SCRIPT_TEXT("talk");
constexpr TScriptChar Memo[] = SCRIPT_TEXT("Memo");
constexpr TScriptChar Version[] = SCRIPT_TEXT("Version");
constexpr TScriptChar WWW[] = SCRIPT_TEXT("WWW");
constexpr TScriptChar CR[] = SCRIPT_TEXT("CR");
constexpr TScriptChar EMail[] = SCRIPT_TEXT("EMail");
constexpr TScriptChar Instit[] = SCRIPT_TEXT("Instit");
constexpr TScriptChar Publisher[] = SCRIPT_TEXT("Publisher");
constexpr TScriptChar Bytes[] = SCRIPT_TEXT("Bytes");
constexpr TScriptChar Need83[] = SCRIPT_TEXT("Need83");
constexpr TScriptChar RestorePoint[] = SCRIPT_TEXT("RestorePoint");
constexpr TScriptChar DelExt[] = SCRIPT_TEXT("DelExt");
constexpr TScriptChar RegistryNode[] = SCRIPT_TEXT("RegistryNode");  // also the uninstall script's
// [Project]'s lists and their paired key.
constexpr TScriptChar Part[] = SCRIPT_TEXT("Part");
constexpr TScriptChar Win[] = SCRIPT_TEXT("Win");
constexpr TScriptChar WSys[] = SCRIPT_TEXT("WSys");
constexpr TScriptChar W32Sys[] = SCRIPT_TEXT("W32Sys");
constexpr TScriptChar WinSys[] = SCRIPT_TEXT("WinSys");  // no longer supported: Setup says so
constexpr TScriptChar Exec[] = SCRIPT_TEXT("Exec");
constexpr TScriptChar Font[] = SCRIPT_TEXT("Font");
constexpr TScriptChar FontName[] = SCRIPT_TEXT("FontName");  // FontNameN: the name of FontN

// A part section.
constexpr TScriptChar WinVersion[] = SCRIPT_TEXT("WinVersion");
constexpr TScriptChar Dir[] = SCRIPT_TEXT("Dir");  // also [DelFiles]'s base folder
constexpr TScriptChar TDir[] = SCRIPT_TEXT("TDir");
constexpr TScriptChar Cond[] = SCRIPT_TEXT("Cond");
constexpr TScriptChar Install[] = SCRIPT_TEXT("Install");
constexpr TScriptChar Fak[] = SCRIPT_TEXT("fak");
constexpr TScriptChar AbortText[] = SCRIPT_TEXT("AbortText");
constexpr TScriptChar Register[] = SCRIPT_TEXT("Register");  // also a list of the part
constexpr TScriptChar RegisterCond[] = SCRIPT_TEXT("RegisterCond");
constexpr TScriptChar Extension[] = SCRIPT_TEXT("Extension");
constexpr TScriptChar UnInst[] = SCRIPT_TEXT("UnInst");
constexpr TScriptChar UIcon[] = SCRIPT_TEXT("UIcon");
constexpr TScriptChar GroupReg[] = SCRIPT_TEXT("GroupReg");
constexpr TScriptChar Execute[] = SCRIPT_TEXT("Execute");
constexpr TScriptChar Icon[] = SCRIPT_TEXT("Icon");
constexpr TScriptChar IconNr[] = SCRIPT_TEXT("IconNr");
constexpr TScriptChar DefDir[] = SCRIPT_TEXT("DefDir");
constexpr TScriptChar Parm[] = SCRIPT_TEXT("Parm");
// A part's lists and the keys paired with their entries (FileNoCopyN belongs to FileN).
constexpr TScriptChar RegisterX[] = SCRIPT_TEXT("RegisterX");
constexpr TScriptChar URLDir[] = SCRIPT_TEXT("URLDir");
constexpr TScriptChar URLSha[] = SCRIPT_TEXT("URLSha");
constexpr TScriptChar Del[] = SCRIPT_TEXT("Del");
constexpr TScriptChar File[] = SCRIPT_TEXT("File");
constexpr TScriptChar FileNoCopy[] = SCRIPT_TEXT("FileNoCopy");
constexpr TScriptChar FileOverride[] = SCRIPT_TEXT("FileOverride");
constexpr TScriptChar FileReadOnly[] = SCRIPT_TEXT("FileReadOnly");
constexpr TScriptChar FileN[] = SCRIPT_TEXT("FileN");
constexpr TScriptChar Code[] = SCRIPT_TEXT("Code");
constexpr TScriptChar FileMacro[] = SCRIPT_TEXT("FileMacro");
constexpr TScriptChar FileMacroN[] = SCRIPT_TEXT("FileMacroN");
constexpr TScriptChar FileMacroOverride[] = SCRIPT_TEXT("FileMacroOverride");
constexpr TScriptChar Hold[] = SCRIPT_TEXT("Hold");

// The stems of the numbered sections' lists: [Register] R1, R2, ...; [StopRun]
// S1, S2, ...; [CheckRun] and the uninstall script's lists 1, 2, ...
constexpr TScriptChar RegisterEntry[] = SCRIPT_TEXT("R");
constexpr TScriptChar StopRunEntry[] = SCRIPT_TEXT("S");
constexpr TScriptChar Numbered[] = SCRIPT_TEXT("");

// The uninstall script's [Project]: the program-list entry it removes, which
// the part with UnInst writes under its Name.
constexpr TScriptChar UnInstall[] = SCRIPT_TEXT("UnInstall");
// [CheckNoSubkeys] n: a registry key; ne1 the one subkey it may keep, nt the
// question asked when it has others.
constexpr TScriptChar KeptSubkeySuffix[] = SCRIPT_TEXT("e1");
constexpr TScriptChar QuestionSuffix[] = SCRIPT_TEXT("t");
}  // namespace ScriptKey

namespace ScriptDefault {
// The install script's program group without [Project] Group.
constexpr TScriptChar Group[] = SCRIPT_TEXT("Group= (untitled)");
// The name Erasor takes without the uninstall script's [Project] Name or UnInstall.
constexpr TScriptChar MissingName[] = SCRIPT_TEXT("xxxxx");
}  // namespace ScriptDefault
