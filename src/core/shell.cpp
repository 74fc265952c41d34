/*
 * Reduces a notice's text to its kind: "run 0412, 7 files" becomes "run #, # files".
 */
#include "core/shell.h"

std::string noticeKind(std::string_view text) {
    std::string kind;
    bool inDigits = false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit && !inDigits) kind += '#';
        if (!digit) kind += c;
        inDigits = digit;
    }
    return kind;
}
