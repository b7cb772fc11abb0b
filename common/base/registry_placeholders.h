#pragma once
// Registry placeholders in texts: "%§" + registry name + "%" becomes the
// registry value, "%%" becomes "%", "%+" quotes the values of the later
// placeholders. All dialects share one walk; unresolved placeholders become empty.
#include "tstring.h"

#include <functional>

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

// The dialects above, for the walk with a look-up of the caller's.
enum class TRegistryDialect { Long, Short, Launcher, Uninstaller };

// What the walk asks its look-up for one placeholder.
enum class TRegistryLookup {
    Path,        // a root-letter path, read directly
    Name,        // a root-letter path or a plain name, as LookupRegistryName reads it
    Unresolved,  // a plain name where the dialect reads root-letter paths only: empty text
    Unclosed,    // "%§" without its closing "%": name is the text from that "%" on, kept as written
};
// Gives the value of a name (a folder mark already taken off); ignored for Unclosed.
using TRegistryLookupFunction = std::function<TString(TRegistryLookup how, const TString& name)>;

// The walk of a dialect with lookup in place of the registry, for checking
// script texts where no registry of the user's machine can be read. The ask
// flag and the project name are the look-up's business.
void ExpandRegistryPlaceholdersWith(TString& text, TRegistryDialect dialect, const TRegistryLookupFunction& lookup);
