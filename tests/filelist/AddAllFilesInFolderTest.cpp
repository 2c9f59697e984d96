/*
 * Tests PushButton6_Click, which asks for an extension in an InputBox and for a folder in a folder
 * dialog, then adds the matching files of the whole tree to the list, and tests AddFolderFiles,
 * which does the scan. Each test builds files in a TempTree, queues answers in TestForm's prompts
 * and folderDialog, and reads rows back through tree.Relative, which writes the root as R.
 * FailureInjection makes chosen folder listings or attribute reads fail, to show that errors are
 * reported and the scan goes on. Later tests cover the busy pointer, list edits made from DoEvents
 * during the scan, and the single message naming files whose paths are past the system limit.
 */
#include <gtest/gtest.h>

#include "base/ErrorReport.h"
#include "filelist/AddAllFilesInFolder.h"
#include "filelist/DragAndDrop.h"
#include "filelist/FileList.h"
#include "filelist/SkippedSummary.h"
#include "platform/Failure.h"
#include "platform/fs/FailureInjection.h"
#include "scan/ScanTestSupport.h"
#include "scan/TempTree.h"
#include "scan/TreePastPathLimit.h"

namespace tolvarin {
namespace {

using testing::TempTree;
using testing::TestForm;
using Rows = std::vector<std::string>;

// The two lines of the prompt are separated by two bare CRs.
const char* const kPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";

// Files of every kind the button meets in real folders.
void BuildMixedTree(TempTree& tree) {
    // Covers case variants, a double dot, ~$ and .~lock files, dot-named files and folders, nested
    // folders and non-ASCII folder names. Neither ~$ file, the .~lock file nor .hidden.xls appears
    // in any case's expected rows.
    for (const char* name : {"a.xls", "b.XLS", "c.xlsx", "x..xls", "report.txt", "~$a.xls", ".hidden.xls",
                             ".~lock.a.xls#", "sub/d.xls", "sub/deeper/e.xls", "Données/f.xls", "報告/g.xls",
                             ".hid/h.xls", "sub/~$d.xls"})
        tree.File(name);
    tree.File(".ro.xls", 0444);       // hidden and read-only: 35
    tree.File("readonly.xls", 0444);  // 33
    // The link is listed as a row of its own, next to the a.xls it points at.
    tree.Link("linked.xls", tree.Path("a.xls"));
    // An empty folder adds no rows but is still walked.
    tree.Folder("empty");
}

class PushButton6Test : public ::testing::Test {
protected:
    // Queues one answer for each of the two prompts and clicks once; an empty answer means Cancel.
    void Click(const std::string& extension, const std::string& folder) {
        test.prompts.inputAnswers.push_back(extension);
        test.folderDialog.answers.push_back(folder);
        PushButton6_Click(test.form);
    }
    TempTree tree;
    TestForm test;
};

TEST_F(PushButton6Test, AddsTheMatchingFilesOfTheWholeTreeFolderByFolder) {
    BuildMixedTree(tree);
    const struct {
        const char* extension;
        Rows rows;
    } cases[] = {
        {"xls",
         {"R/.ro.xls", "R/a.xls", "R/b.XLS", "R/linked.xls", "R/readonly.xls", "R/x..xls", "R/.hid/h.xls",
          "R/Données/f.xls", "R/sub/d.xls", "R/報告/g.xls", "R/sub/deeper/e.xls"}},
        {"*",
         {"R/.ro.xls", "R/a.xls", "R/b.XLS", "R/c.xlsx", "R/linked.xls", "R/readonly.xls", "R/report.txt",
          "R/x..xls", "R/.hid/h.xls", "R/Données/f.xls", "R/sub/d.xls", "R/報告/g.xls", "R/sub/deeper/e.xls"}},
        {"xl*",
         {"R/.ro.xls", "R/a.xls", "R/b.XLS", "R/c.xlsx", "R/linked.xls", "R/readonly.xls", "R/x..xls",
          "R/.hid/h.xls", "R/Données/f.xls", "R/sub/d.xls", "R/報告/g.xls", "R/sub/deeper/e.xls"}},
        {".xls", {"R/x..xls"}},
        {"doc", {}},
    };
    // The list is cleared per case. Rows come root files first, then each level of subfolders in
    // turn. The extension follows "*.", so ".xls" becomes "*..xls" and matches only x..xls, while
    // "xl*" also takes c.xlsx.
    for (const auto& c : cases) {
        test.list.Clear();
        Click(c.extension, tree.Path());
        EXPECT_EQ(tree.Relative(test.list.Rows()), c.rows) << c.extension;
        // The pointer is back to the default after every click.
        EXPECT_EQ(test.pointer.MousePointer(), ui::kPointerDefault);
    }
    EXPECT_TRUE(test.prompts.Reports().empty());
}

TEST_F(PushButton6Test, RemembersExtensionAndFolderForTheNextClick) {
    tree.File("a.xls");
    tree.File("b.txt");
    Click("txt", tree.Path());
    ASSERT_EQ(test.prompts.shown.size(), 1u);
    EXPECT_EQ(test.prompts.shown[0].kind, "InputBox");
    EXPECT_EQ(test.prompts.shown[0].text, kPrompt);
    EXPECT_EQ(test.prompts.shown[0].title, "Tolvarin");
    EXPECT_EQ(test.prompts.shown[0].defaultText, "xls");
    EXPECT_EQ(test.folderDialog.calls.at(0).title, "Please select folder:");
    // With no LastFolder stored yet, the dialog starts from an empty folder.
    EXPECT_EQ(test.folderDialog.calls.at(0).startFolder, "");
    EXPECT_EQ(test.settings.values["Extension"], "txt");
    EXPECT_EQ(test.settings.values["LastFolder"], tree.Path());

    // The next click proposes what was typed last, not the built-in "xls".
    Click("*", tree.Path() + "/");  // the dialog's trailing separator does not reach the setting
    EXPECT_EQ(test.prompts.shown.at(1).defaultText, "txt");
    EXPECT_EQ(test.folderDialog.calls.at(1).startFolder, tree.Path());
    EXPECT_EQ(test.settings.values["Extension"], "*");
    EXPECT_EQ(test.settings.values["LastFolder"], tree.Path());
    // Rows add up without duplicates being removed: "txt" adds b.txt, "*" adds a.xls and b.txt,
    // and "xls" adds a.xls once more.
    Click("xls", tree.Path());
    EXPECT_EQ(test.prompts.shown.at(2).defaultText, "*");
    // The same folder scanned again lists its files again.
    EXPECT_EQ(tree.Relative(test.list.Rows()), (Rows{"R/b.txt", "R/a.xls", "R/b.txt", "R/a.xls"}));
}

TEST_F(PushButton6Test, CancelsLeaveTheListAndPointerAlone) {
    tree.File("a.xls");
    // A stored folder and a custom pointer let the test show that a cancel changes neither.
    test.settings.values["LastFolder"] = "/old";
    test.pointer.SetMousePointer(ui::kPointerCustom);

    Click("", tree.Path());  // Cancel at the extension prompt
    EXPECT_TRUE(test.folderDialog.calls.empty());
    EXPECT_EQ(test.settings.values.count("Extension"), 0u);

    // The dialog never opened, so the earlier folder answer is still queued; clearing it makes the
    // empty answer the one taken.
    test.folderDialog.answers.clear();
    Click("txt", "");  // an extension, then Cancel in the folder dialog
    // The extension is saved as soon as it is typed, before any folder is chosen.
    EXPECT_EQ(test.settings.values["Extension"], "txt");
    EXPECT_EQ(test.settings.values["LastFolder"], "/old");
    EXPECT_EQ(test.list.Count(), 0);
    EXPECT_EQ(test.pointer.MousePointer(), ui::kPointerCustom);
    EXPECT_TRUE(test.prompts.Reports().empty());
}

TEST_F(PushButton6Test, AFailingFolderOrFileCostsOnlyItselfAndThePointerComesBack) {
    BuildMixedTree(tree);
    fs::FailureInjection injected;
    // Listing sub's files fails with PathNotFound, and reading b.XLS's attributes fails with
    // FileAccess.
    injected.FailFiles(tree.Path("sub"), FailureKind::PathNotFound);
    injected.FailAttributes(tree.Path("b.XLS"), FailureKind::FileAccess);
    fs::ScopedFileSystem installed(injected);

    // sub/d.xls is lost, yet sub/deeper/e.xls is still reached, so a failing folder does not cut
    // off its subfolders.
    Click("xls", tree.Path());
    // The failed attribute test is reported and, as the resume rule has it, the
    // row it guards is still added.
    EXPECT_EQ(tree.Relative(test.list.Rows()),
              (Rows{"R/.ro.xls", "R/a.xls", "R/b.XLS", "R/linked.xls", "R/readonly.xls", "R/x..xls", "R/.hid/h.xls",
                    "R/Données/f.xls", "R/報告/g.xls", "R/sub/deeper/e.xls"}));
    // The reports come in scan order, root before sub, and the folder path keeps its trailing
    // separator.
    EXPECT_EQ(test.prompts.Reports(),
              (Rows{ErrorReportText("Path/File access error: " + tree.Path("b.XLS"), kPushButton6Location, 132),
                    ErrorReportText("Path not found: " + tree.Path("sub/"), kPushButton6Location, 122)}));
    EXPECT_EQ(test.pointer.MousePointer(), ui::kPointerDefault);
}

TEST_F(PushButton6Test, AStartFolderThatCannotBeListedAddsNothing) {
    tree.File("a.xls");
    tree.File("sub/b.xls");
    fs::FailureInjection injected;
    // The start folder's subfolders cannot be listed, so even the root's a.xls is not added, and
    // nothing is reported.
    injected.FailSubFolders(tree.Path(), FailureKind::NoPermission);
    fs::ScopedFileSystem installed(injected);

    Click("xls", tree.Path());
    EXPECT_EQ(test.list.Count(), 0);
    EXPECT_TRUE(test.prompts.Reports().empty());
    EXPECT_EQ(test.pointer.MousePointer(), ui::kPointerDefault);
}

TEST_F(PushButton6Test, ARootLikeFolderGivesSingleSeparators) {
    tree.File("a.xls");
    tree.File("sub/b.xls");
    // The root comes from the dialog with its separator; the scan then doubles it.
    AddFolderFiles(test.form, tree.Path() + "/", "*.xls", kPushButton6Location);
    // The rows carry single separators, with no doubled slash after R.
    EXPECT_EQ(tree.Relative(test.list.Rows()), (Rows{"R/a.xls", "R/sub/b.xls"}));
}

TEST_F(PushButton6Test, WhileTheScanRunsRemovalAndClearDoNothingButDropsAct) {
    BuildMixedTree(tree);
    test.list.Add("kept 1");
    test.list.Add("kept 2");
    int pointerBusyEvents = 0;
    bool dropped = false;
    // DoEvents runs during the scan. On each call the hook tries a delete, a double-click and a
    // clear; on the first call it also drops a file.
    test.form.DoEvents = [&] {
        if (test.pointer.MousePointer() == ui::kPointerBusy) ++pointerBusyEvents;
        test.list.Select(1);
        ListView1_KeyDown(test.form, kDeleteKeyCode, 0);
        ListView1_DblClick(test.form);
        PushButton5_Click(test.form);
        if (!dropped) {
            dropped = true;
            ListView1_OLEDragDrop(test.form, {"/dropped/during/scan.xls"});
        }
    };
    Click("xls", tree.Path());
    EXPECT_GT(pointerBusyEvents, 0);
    const Rows rows = test.list.Rows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "kept 1");
    EXPECT_EQ(rows[1], "kept 2");
    EXPECT_EQ(rows[2], "/dropped/during/scan.xls");
    // The two kept rows survive, the dropped file follows right after them, and then the 11 xls
    // rows.
    EXPECT_EQ(rows.size(), 3u + 11u);

    // Once the scan is over removal works again.
    test.list.Select(1);
    // Rows count from 1, so deleting "kept 1" moves "kept 2" up into row 1.
    ListView1_KeyDown(test.form, kDeleteKeyCode, 0);
    EXPECT_EQ(test.list.Text(1), "kept 2");
}

// Every file of a tree past the path limit is either a row or named: the rows the
// system can open, the rest in one message once the pointer is back.
TEST_F(PushButton6Test, FilesPastThePathLimitAreNamedInOneMessageAtTheEnd) {
    // The builder returns the files expected as rows and, in order, the ones expected to be
    // reported.
    const testing::TreePastPathLimit expected = testing::BuildTreePastPathLimit(tree);
    int pointerAtMessage = -1;
    // Records the pointer at the moment MsgBox is called, before passing the call on.
    struct WatchingPrompts : testing::ScriptedPrompts {
        std::function<void()> onMessage;
        int MsgBox(const std::string& text, int style, const std::string& title) override {
            onMessage();
            return ScriptedPrompts::MsgBox(text, style, title);
        }
    } prompts;
    prompts.onMessage = [&] { pointerAtMessage = test.pointer.MousePointer(); };
    test.form.Prompts = &prompts;
    prompts.inputAnswers.push_back("xls");
    test.folderDialog.answers.push_back(tree.Path());
    PushButton6_Click(test.form);

    EXPECT_EQ(test.list.Rows(), expected.listed);
    ASSERT_EQ(expected.reported.size(), 18u);
    // 18 entries are reported, and the first SkippedSummary::kNamed are named with their byte
    // length and the limit PathLimit() - 1. Since "and 8 more" closes the text, kNamed is 10 here.
    std::string text = "18 file(s) or folder(s) found in the folder could not be added:\r";
    for (std::size_t i = 0; i < SkippedSummary::kNamed; ++i) {
        const std::string& path = expected.reported[i];
        text += "\r" + ShortenedPath(path) + ": its path is " + std::to_string(path.size()) +
                " bytes long; this system opens paths of at most " + std::to_string(fs::PathLimit() - 1) + " bytes";
    }
    text += "\rand 8 more.";
    ASSERT_EQ(prompts.shown.size(), 2u);  // the extension, then the one message
    EXPECT_EQ(prompts.shown[1].text, text);
    EXPECT_EQ(prompts.shown[1].style, ui::vbOKOnly + ui::vbExclamation);
    // The message comes only after the pointer has been restored.
    EXPECT_EQ(pointerAtMessage, ui::kPointerDefault);

    // Each entry reaches a caller's own account, in order; a dropped folder and the
    // command line's --folder get the same single message.
    struct Recorded : SkippedEntries {
        std::vector<std::string> paths;
        void Skipped(const std::string& path, const std::string&) override { paths.push_back(path); }
    } recorded;
    test.list.Clear();
    // With a SkippedEntries sink, every skipped path reaches the caller's recorder in the expected
    // order.
    AddFolderFiles(test.form, tree.Path() + "/", "*.xls", kPushButton6Location, recorded);
    EXPECT_EQ(test.list.Rows(), expected.listed);
    EXPECT_EQ(recorded.paths, expected.reported);

    prompts.shown.clear();
    // A dropped folder scans with "*.*", so deep19.txt adds a nineteenth entry.
    ListView1_OLEDragDrop(test.form, {tree.Path()});
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text.substr(0, 3), "19 ");  // "*.*" adds deep19.txt
}

TEST(ShortenedPath, KeepsBothEndsAndWholeCharacters) {
    EXPECT_EQ(ShortenedPath("/short/path.xls"), "/short/path.xls");
    // The slash and 38 a's take 39 bytes, so é spans bytes 40 and 41 and is dropped whole. At the
    // end, 報 is cut off and only the 109 z's are kept.
    const std::string head = "/" + std::string(38, 'a') + "\xC3\xA9";  // é across the 40th byte
    const std::string tail = "\xE5\xA0\xB1" + std::string(109, 'z');  // 報 across the cut of the end
    const std::string shortened = ShortenedPath(head + std::string(500, 'm') + tail);
    EXPECT_EQ(shortened, "/" + std::string(38, 'a') + "\xE2\x80\xA6" + std::string(109, 'z'));
}

}  // namespace
}  // namespace tolvarin
