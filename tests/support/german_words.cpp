/*
 * Tests a text against a fixed list by plain, case-sensitive substring search, so a word also
 * counts inside a longer one and is returned once however often it occurs.
 */
#include "german_words.h"

std::vector<std::string> GermanWordsIn(const std::string& text) {
    static const char* const kWords[] = {
        "ä", "ö", "ü", "Ä", "Ö", "Ü", "ß", "Datei", "kopiert", "Abbrechen", "jünger", "Weiter", "Fehler",
        "Zielordner", "Ordner", "Hilfe", "installieren", "wirklich", "nicht", "Bitte", "Sie ", " und ", " ist ",
        "vom ", "???", "Teilprojekt", "Neuer", "anlegen", "Projekt ", "Entpacken"};
    std::vector<std::string> found;
    for (const char* word : kWords)
        if (text.find(word) != std::string::npos) found.push_back(word);
    return found;
}
