#pragma once
// The page's inline style sheet and script.

namespace pairscreen {

// Catches every script error into the body's data-js-errors attribute (a count) and
// data-js-error-text (the last message); it must run before any other script.
extern const char* const kErrorCatcherScript;

extern const char* const kPageStyle;

// Tooltips for every element with a data-t attribute, and sorting of the top pairs table
// by a click on a header, or on opening by "#sort=N" / "#sort=-N" (column N, descending
// with the minus). Sets data-ready="1" on the body when it has run.
extern const char* const kPageScript;

}  // namespace pairscreen
