#include "platform/excelfile/ooxml/PackageParts.h"

#include <gtest/gtest.h>

namespace tolvarin::excelfile::ooxml {
namespace {

const std::string kTypes =
    "<?xml version=\"1.0\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>"
    "<Override PartName=\"/xl/vbaProjectSignature.bin\" ContentType=\"application/vnd.ms-office.vbaProjectSignature\"/>"
    "</Types>";

TEST(ContentTypes, LooksUpOverridesThenDefaults) {
    EXPECT_EQ(ContentTypeOf(kTypes, "xl/workbook.xml"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_EQ(ContentTypeOf(kTypes, "XL/Workbook.XML"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_EQ(ContentTypeOf(kTypes, "xl/styles.xml"), "application/xml");
    EXPECT_EQ(ContentTypeOf(kTypes, "xl/none.png"), "");
    EXPECT_TRUE(IsMacroEnabledWorkbookType(ContentTypeOf(kTypes, "xl/workbook.xml")));
}

TEST(ContentTypes, AddsAndRemovesOverridesTouchingNothingElse) {
    std::string added = AddOverride(kTypes, "xl/vbaProject.bin", kVbaProjectContentType);
    EXPECT_EQ(ContentTypeOf(added, "xl/vbaProject.bin"), kVbaProjectContentType);
    EXPECT_EQ(added, kTypes.substr(0, kTypes.size() - 8) +
                         "<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                         "</Types>");
    std::string removed = RemoveOverride(kTypes, "xl/vbaProjectSignature.bin");
    EXPECT_EQ(removed.find("Signature"), std::string::npos);
    EXPECT_EQ(removed.size(), kTypes.size() - std::string("<Override PartName=\"/xl/vbaProjectSignature.bin\" "
                                                          "ContentType=\"application/vnd.ms-office.vbaProjectSignature\"/>")
                                                  .size());
}

TEST(Relationships, AddPicksAFreeIdAndRemoveTakesOnlyThatOne) {
    const std::string rels =
        "<Relationships xmlns=\"x\"><Relationship Id=\"rId2\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId1\" Type=\"t/styles\" Target=\"styles.xml\"/></Relationships>";
    std::string id;
    std::string added = AddRelationship(rels, reltype::kVbaProject, "vbaProject.bin", id);
    EXPECT_EQ(id, "rId3");
    auto list = ReadRelationships(added);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].type, reltype::kVbaProject);
    EXPECT_EQ(list[2].target, "vbaProject.bin");
    EXPECT_EQ(RemoveRelationship(added, "rId3"), rels);
    EXPECT_EQ(ReadRelationships(NewRelationshipsPart()).size(), 0u);
    std::string fresh = AddRelationship(NewRelationshipsPart(), "t", "a.bin", id);
    EXPECT_EQ(id, "rId1");
    EXPECT_EQ(ReadRelationships(fresh).size(), 1u);
}

TEST(Relationships, ResolvesTargets) {
    EXPECT_EQ(RelationshipsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(RelationshipsPartOf(""), "_rels/.rels");
    EXPECT_EQ(ResolveTarget("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveTarget("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveTarget("xl/chartsheets/sheet1.xml", "../drawings/drawing1.xml"), "xl/drawings/drawing1.xml");
    EXPECT_EQ(ResolveTarget("", "xl/workbook.xml"), "xl/workbook.xml");
}

TEST(CodeNames, WorkbookCodeNameIsReadAndSetInPlace) {
    struct Case {
        std::string before, after;
    };
    const std::vector<Case> cases = {
        // attribute added to an existing workbookPr
        {"<workbook xmlns=\"m\"><fileVersion appName=\"xl\"/><workbookPr defaultThemeVersion=\"1\"/><sheets/></workbook>",
         "<workbook xmlns=\"m\"><fileVersion appName=\"xl\"/><workbookPr codeName=\"ThisWorkbook\" defaultThemeVersion=\"1\"/><sheets/></workbook>"},
        // value replaced, single quotes kept
        {"<workbook><workbookPr codeName='Old' date1904='1'/></workbook>",
         "<workbook><workbookPr codeName='ThisWorkbook' date1904='1'/></workbook>"},
        // element inserted after fileVersion and fileSharing, with the root's prefix
        {"<x:workbook xmlns:x=\"m\"><x:fileVersion/><x:fileSharing readOnlyRecommended=\"1\"></x:fileSharing><x:bookViews/></x:workbook>",
         "<x:workbook xmlns:x=\"m\"><x:fileVersion/><x:fileSharing readOnlyRecommended=\"1\"></x:fileSharing><x:workbookPr codeName=\"ThisWorkbook\"/><x:bookViews/></x:workbook>"},
        {"<?xml version=\"1.0\"?>\r\n<workbook><bookViews/></workbook>",
         "<?xml version=\"1.0\"?>\r\n<workbook><workbookPr codeName=\"ThisWorkbook\"/><bookViews/></workbook>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetWorkbookCodeName(c.before, "ThisWorkbook"), c.after);
        EXPECT_EQ(ReadWorkbookPart(c.after).codeName, "ThisWorkbook");
    }
}

TEST(CodeNames, SheetsAreListedAndSheetCodeNamesSet) {
    auto info = ReadWorkbookPart(
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A &amp; B\" sheetId=\"1\" r:id=\"rId1\"/>"
        "<sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId7\"/></sheets><sheetsX/></workbook>");
    ASSERT_EQ(info.sheets.size(), 2u);
    EXPECT_EQ(info.sheets[0].name, "A & B");
    EXPECT_EQ(info.sheets[1].relationshipId, "rId7");

    EXPECT_EQ(SetSheetCodeName("<worksheet xmlns=\"m\"><dimension ref=\"A1\"/></worksheet>", "Sheet1"),
              "<worksheet xmlns=\"m\"><sheetPr codeName=\"Sheet1\"/><dimension ref=\"A1\"/></worksheet>");
    EXPECT_EQ(SetSheetCodeName("<worksheet><sheetPr filterMode=\"false\"><tabColor/></sheetPr></worksheet>", "Sheet2"),
              "<worksheet><sheetPr codeName=\"Sheet2\" filterMode=\"false\"><tabColor/></sheetPr></worksheet>");
    EXPECT_EQ(SheetCodeName("<worksheet><sheetProtection/><sheetPr codeName=\"Blatt1\"/></worksheet>"), "Blatt1");
    EXPECT_EQ(SheetCodeName("<worksheet><!-- <sheetPr codeName=\"No\"/> --></worksheet>"), "");
}

}  // namespace
}  // namespace tolvarin::excelfile::ooxml
