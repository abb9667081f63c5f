#pragma once
// The former name of the shared module harness, kept so tests written against it still build.

#include "tests/modules/ModuleHarness.h"

namespace quorel::test::logic {
using namespace harness;
}  // namespace quorel::test::logic
