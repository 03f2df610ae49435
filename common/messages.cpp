/*
 * Keeps one process-wide reporter in a function-local static that SetMessageReporter swaps;
 * ReportMessage calls it when set, and otherwise prints "title: text" to standard error.
 */
#include "common/messages.h"

#include <cstdio>
#include <utility>

namespace {
MessageReporter& Reporter() {
    static MessageReporter reporter;
    return reporter;
}
}  // namespace

MessageReporter SetMessageReporter(MessageReporter reporter) {
    return std::exchange(Reporter(), std::move(reporter));
}

void ReportMessage(MessageIcon icon, const std::string& title, const std::string& text) {
    if (Reporter()) {
        Reporter()(icon, title, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}
