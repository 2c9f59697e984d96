#pragma once
// The sample workbooks that come with the program: recorded at the first start,
// added to the list by "Load Sample/Example Files".
#include <functional>
#include <string>

#include "base/AppContext.h"
#include "base/ProcedureLocation.h"
#include "platform/ui/Controls.h"

namespace tolvarin {

inline const std::string kPushButton8Location = ProcedureLocation("Form1", "PushButton8_Click");

// The scrambling key lives in a setting so it can be changed; stored values made
// with the old built-in key still decode because it is the default.
constexpr const char* kSnapshotKeySetting = "SnapshotKey";
constexpr const char* kDefaultSnapshotKey = "marigold";

constexpr const char* kOpenSamplesFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";

// Said when no program could be started to show the samples' folder.
std::string SamplesFolderNotOpenedMessage(const std::string& folder);

// Byte-wise scrambling pair over the UTF-8 text. Texts longer than 32767 bytes fail (overflow).
// Pending window events run between characters.
std::string EncodeWithKey(const std::function<void()>& doEvents, const std::string& text, const std::string& key);
std::string DecodeWithKey(const std::function<void()>& doEvents, const std::string& text, const std::string& key);

bool ListHasItem(const ui::ListView& list, const std::string& path);

void RecordSampleFiles(AppContext& form);
void LoadSampleFiles(AppContext& form, ui::ListView& list);

// "Load Sample/Example Files".
void PushButton8_Click(AppContext& form);

}  // namespace tolvarin
