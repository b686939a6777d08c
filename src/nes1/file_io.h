// Whole-file reads and safe writes for the battery, snapshot and settings
// files; they live in the platform layer.
#pragma once

#include "platform/file_io.h"

namespace nes1 {

using platform::FileExists;
using platform::FileResult;
using platform::IsFolder;
using platform::OpenRegularFile;
using platform::ReadFileInto;
using platform::ReadUpTo;
using platform::WriteFileAtomically;

} // namespace nes1
