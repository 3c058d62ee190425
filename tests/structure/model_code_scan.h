// The check that model codes are named only in camera/models/: the model
// table is the one place that maps a code to what the camera is, and code
// elsewhere reads the traits it resolves. A source outside it that compares a
// model with a number, switches on one, lists a set of codes, keys a row by
// one or names a constant after one has a second copy of the table's facts.
#pragma once

#include <string_view>
#include <vector>

#include "tests/structure/source_text.h"

namespace structure {

// Every line of one source that names a model code, with the kinds of naming
// found on it:
//  - compare: a model identifier compared (==, !=, <, <=, >, >=) with an
//    integer literal, on either side. A model identifier is one whose last
//    word is model or modelCode in any case (model, m_nModelCode, id.subModel,
//    wModel), or a call of one with no arguments (Model(), SubModel());
//  - case: `case <integer>:` in a switch whose expression holds a model
//    identifier;
//  - set: a call `...Models({` or a brace list of integers given to a name
//    that contains Model;
//  - row: a designated initialiser of a model identifier with an integer
//    (.model = N, .modelCode = N, .subModel = N, .nModel = N);
//  - constant: a k-name ending in Model, Models, ModelCode or SubModel,
//    beginning with kModel and an upper-case letter (but kModelCount), or
//    holding ModelNumber, given a number.
// `file` is only copied into the findings.
std::vector<Finding> ScanModelCodes(std::string_view file, std::string_view source);

// Where a model code may be named: the model table's folder and the tests.
bool MayNameModelCodes(std::string_view file);

}  // namespace structure
