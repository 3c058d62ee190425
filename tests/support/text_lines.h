// Command texts as a text-protocol camera receives them, for comparison with
// the camera's log: each text of the list with the CR LF that ends it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace qvtest {

using TextLines = std::vector<std::string>;

inline TextLines Lines(std::initializer_list<const char*> texts) {
    TextLines lines;
    for (const char* text : texts) lines.push_back(std::string(text) + "\r\n");
    return lines;
}

}  // namespace qvtest
