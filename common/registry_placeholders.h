#pragma once
// Registry placeholders in texts: "%§" + registry name + "%" becomes the
// registry value, "%%" becomes "%", "%+" quotes the values of the later
// placeholders. All dialects share one walk; unresolved placeholders become empty.
#include "tstring.h"

// Long form (Setup, Unpack): plain names allowed, "\.." after a placeholder
// goes up one folder of the value; with ask the user may be questioned.
void ExpandRegistryPlaceholders(TString& text, const TString& projectName = TString(), bool ask = false);

// Short form: root-letter names only (plain names give empty text), a name
// ending with "\" gives the folder of the value; the text stays within 255 characters.
void ExpandRegistryPlaceholdersShort(TString& text, const TString& projectName = TString());

// Runcheck's dialect: the short form, but plain names resolve as in the long
// form and there are no "\.." steps. Never asks; empty project name.
void ExpandRegistryPlaceholdersLauncher(TString& text);

// Erasor's dialect: the long form without "\.." steps; a name ending with "\"
// or "<" gives the folder of the value.
void ExpandRegistryPlaceholdersUninstaller(TString& text, const TString& projectName = TString(), bool ask = false);
