/*
 * Holds the installed translator behind a mutex and falls back to the text itself when it is
 * empty.
 */
#include "base/Translation.h"

#include <mutex>

namespace quorel {

namespace {
std::mutex g_translatorMutex;
Translator g_translator;
}  // namespace

void setTranslator(Translator translator) {
    std::lock_guard<std::mutex> guard(g_translatorMutex);
    g_translator = std::move(translator);
}

std::string translate(std::string_view text) {
    // Calling a copy outside the lock lets a translator call translate() or setTranslator() itself
    // without deadlock.
    Translator translator;
    {
        std::lock_guard<std::mutex> guard(g_translatorMutex);
        translator = g_translator;
    }
    return translator ? translator(text) : std::string(text);
}

}  // namespace quorel
