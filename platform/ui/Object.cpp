/*
 * Turns a type's runtime name into a readable class name: demangled where that works, cut after
 * the last `::` that stands outside brackets.
 */
#include "platform/ui/Object.h"

#include <cxxabi.h>

#include <cstdlib>

namespace ui {

std::string ShortClassName(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && d) ? d : mangled;
    std::free(d);
    int depth = 0;
    size_t start = 0;
    // `a::B<c::D>` gives `B<c::D>`: inside brackets depth is above 0.
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<' || name[i] == '(') ++depth;
        else if (name[i] == '>' || name[i] == ')') --depth;
        else if (depth == 0 && name.compare(i, 2, "::") == 0) start = i + 2;
    }
    return name.substr(start);
}

} // namespace ui
