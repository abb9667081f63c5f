#pragma once
// The message catalogue: texts shown to the user (port names, standard parameter names, choice
// texts, default preset names, messages) pass through translate() before use. With no catalogue
// installed the text itself is used.

#include <functional>
#include <string>
#include <string_view>

namespace quorel {

std::string translate(std::string_view text);

// The editor runtime installs the catalogue lookup (wxTranslations); tests may install their own.
using Translator = std::function<std::string(std::string_view text)>;
void setTranslator(Translator translator);

}  // namespace quorel
