/*
 * Unit tests for the package-part text helpers: content-type lookups and override edits,
 * relationship parts, target resolution, and workbook and sheet code names. Each helper takes and
 * returns the part's XML as a string, so most checks compare whole output strings to prove that an
 * edit changes only its own bytes. The code-name cases also pin down XML rules: namespaces are
 * matched by URI rather than prefix, markup inside comments and CDATA is ignored, a leading
 * byte-order mark is kept, and input that is not well-formed throws Failure.
 */
#include "platform/excelfile/ooxml/PackageParts.h"

#include <gtest/gtest.h>

#include "platform/Failure.h"

namespace tolvarin::excelfile::ooxml {
namespace {

// The namespace URI of the spreadsheet markup; the code-name checks match elements by this URI,
// whatever prefix the document uses for it.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRels = "http://schemas.openxmlformats.org/package/2006/relationships";

// Holds both Default and Override entries, so one part name can be looked up by its exact override
// and another by its extension alone.
const std::string kTypes =
    "<?xml version=\"1.0\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>"
    "<Override PartName=\"/xl/vbaProjectSignature.bin\" ContentType=\"application/vnd.ms-office.vbaProjectSignature\"/>"
    "</Types>";

// An override wins over the extension's default, part names match without regard to ASCII case,
// and a name with neither yields an empty string.
TEST(ContentTypes, LooksUpOverridesThenDefaults) {
    EXPECT_EQ(ContentTypeOf(kTypes, "xl/workbook.xml"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_EQ(ContentTypeOf(kTypes, "XL/Workbook.XML"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_EQ(ContentTypeOf(kTypes, "xl/styles.xml"), "application/xml");
    EXPECT_EQ(ContentTypeOf(kTypes, "xl/none.png"), "");
    EXPECT_TRUE(IsMacroEnabledWorkbookType(ContentTypeOf(kTypes, "xl/workbook.xml")));
}

TEST(ContentTypes, AddsAndRemovesOverridesTouchingNothingElse) {
    // The part name is passed without its leading slash, and the written PartName gains one.
    std::string added = AddOverride(kTypes, "xl/vbaProject.bin", kVbaProjectContentType);
    EXPECT_EQ(ContentTypeOf(added, "xl/vbaProject.bin"), kVbaProjectContentType);
    // "</Types>" is 8 characters, so the expected text is the input cut just before its closing
    // tag, then the new Override, then the tag again: the addition is appended and nothing else
    // moves.
    EXPECT_EQ(added, kTypes.substr(0, kTypes.size() - 8) +
                         "<Override PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                         "</Types>");
    std::string removed = RemoveOverride(kTypes, "xl/vbaProjectSignature.bin");
    // "Signature" appears only in the removed override, so finding it anywhere would mean the
    // element was not taken out.
    EXPECT_EQ(removed.find("Signature"), std::string::npos);
    // The size drops by exactly that element's length, so no whitespace or neighbouring bytes go
    // with it.
    EXPECT_EQ(removed.size(), kTypes.size() - std::string("<Override PartName=\"/xl/vbaProjectSignature.bin\" "
                                                          "ContentType=\"application/vnd.ms-office.vbaProjectSignature\"/>")
                                                  .size());
}

TEST(Relationships, AddPicksAFreeIdAndRemoveTakesOnlyThatOne) {
    // The ids are listed out of order, so the new id cannot come from counting entries or from the
    // last one seen.
    const std::string rels =
        "<Relationships xmlns=\"" + kRels + "\"><Relationship Id=\"rId2\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId1\" Type=\"t/styles\" Target=\"styles.xml\"/></Relationships>";
    std::string id;
    std::string added = AddRelationship(rels, reltype::kVbaProject, "vbaProject.bin", id);
    // With rId1 and rId2 taken, the new relationship is expected as rId3.
    EXPECT_EQ(id, "rId3");
    auto list = ReadRelationships(added);
    ASSERT_EQ(list.size(), 3u);
    // The new relationship is read back third, after the existing two in document order.
    EXPECT_EQ(list[2].type, reltype::kVbaProject);
    EXPECT_EQ(list[2].target, "vbaProject.bin");
    // Removing the id just added gives back the original text byte for byte.
    EXPECT_EQ(RemoveRelationship(added, "rId3"), rels);
    EXPECT_EQ(ReadRelationships(NewRelationshipsPart()).size(), 0u);
    // An empty relationships part has no ids in use, so the first one given out is rId1.
    std::string fresh = AddRelationship(NewRelationshipsPart(), "t", "a.bin", id);
    EXPECT_EQ(id, "rId1");
    EXPECT_EQ(ReadRelationships(fresh).size(), 1u);
    // Only relationships of the package's namespace count.
    EXPECT_EQ(ReadRelationships("<Relationships xmlns=\"x\"><Relationship Id=\"rId1\"/></Relationships>").size(), 0u);
    // A prefixed element counts once its prefix is bound to the package's relationships namespace.
    EXPECT_EQ(ReadRelationships("<p:Relationships xmlns:p=\"" + kRels + "\"><p:Relationship Id=\"rId1\"/></p:Relationships>")
                  .size(),
              1u);
}

TEST(Relationships, ResolvesTargets) {
    // The relationships part sits in a _rels folder beside its source part; an empty source name
    // stands for the package root.
    EXPECT_EQ(RelationshipsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(RelationshipsPartOf(""), "_rels/.rels");
    // Targets resolve relative to the source part's folder; a leading slash makes a target
    // package-absolute and is dropped from the result; ".." climbs one folder.
    EXPECT_EQ(ResolveTarget("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveTarget("xl/workbook.xml", "/xl/worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(ResolveTarget("xl/chartsheets/sheet1.xml", "../drawings/drawing1.xml"), "xl/drawings/drawing1.xml");
    EXPECT_EQ(ResolveTarget("", "xl/workbook.xml"), "xl/workbook.xml");
}

TEST(CodeNames, WorkbookCodeNameIsReadAndSetInPlace) {
    struct Case {
        std::string before, after;
    };
    // m binds the main namespace as the default; x binds it to the prefix "x", so the inserted
    // element must carry that prefix too.
    const std::string m = "xmlns=\"" + kMain + "\"";
    const std::string x = "xmlns:x=\"" + kMain + "\"";
    const std::string x14 = "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"";
    const std::vector<Case> cases = {
        // attribute added to an existing workbookPr
        {"<workbook " + m + "><fileVersion appName=\"xl\"/><workbookPr defaultThemeVersion=\"1\"/><sheets/></workbook>",
         "<workbook " + m + "><fileVersion appName=\"xl\"/><workbookPr codeName=\"ThisWorkbook\" defaultThemeVersion=\"1\"/><sheets/></workbook>"},
        // value replaced, single quotes kept
        {"<workbook " + m + "><workbookPr codeName='Old' date1904='1'/></workbook>",
         "<workbook " + m + "><workbookPr codeName='ThisWorkbook' date1904='1'/></workbook>"},
        // element inserted after fileVersion and fileSharing, with the root's prefix
        {"<x:workbook " + x + "><x:fileVersion/><x:fileSharing readOnlyRecommended=\"1\"></x:fileSharing ><x:bookViews/></x:workbook>",
         "<x:workbook " + x + "><x:fileVersion/><x:fileSharing readOnlyRecommended=\"1\"></x:fileSharing ><x:workbookPr codeName=\"ThisWorkbook\"/><x:bookViews/></x:workbook>"},
        {"<?xml version=\"1.0\"?>\r\n<workbook " + m + "><bookViews/></workbook>",
         "<?xml version=\"1.0\"?>\r\n<workbook " + m + "><workbookPr codeName=\"ThisWorkbook\"/><bookViews/></workbook>"},
        // An extension's workbookPr is another element: the main one is added, the x14 one left alone.
        {"<workbook " + m + " " + x14 + "><fileVersion/><sheets/><extLst><ext><x14:workbookPr/></ext></extLst></workbook>",
         "<workbook " + m + " " + x14 + "><fileVersion/><workbookPr codeName=\"ThisWorkbook\"/><sheets/><extLst><ext><x14:workbookPr/></ext></extLst></workbook>"},
        // A prefix is only a name for a namespace: the main namespace under "x14" is still the main one.
        {"<workbook " + m + " xmlns:x14=\"" + kMain + "\"><x14:workbookPr/></workbook>",
         "<workbook " + m + " xmlns:x14=\"" + kMain + "\"><x14:workbookPr codeName=\"ThisWorkbook\"/></workbook>"},
        // A byte-order mark counts among the bytes the positions are taken from.
        {"\xEF\xBB\xBF<workbook " + m + "><workbookPr date1904=\"1\"/></workbook>",
         "\xEF\xBB\xBF<workbook " + m + "><workbookPr codeName=\"ThisWorkbook\" date1904=\"1\"/></workbook>"},
        // Markup inside comments and CDATA is no element.
        {"<workbook " + m + "><!-- <workbookPr/> --><fileVersion><![CDATA[<workbookPr/>]]></fileVersion></workbook>",
         "<workbook " + m + "><!-- <workbookPr/> --><fileVersion><![CDATA[<workbookPr/>]]></fileVersion><workbookPr codeName=\"ThisWorkbook\"/></workbook>"},
    };
    // Each result must also read back as a code name, so the inserted or edited attribute is one
    // the reader finds.
    for (const auto& c : cases) {
        EXPECT_EQ(SetWorkbookCodeName(c.before, "ThisWorkbook"), c.after);
        EXPECT_EQ(ReadWorkbookPart(c.after).codeName, "ThisWorkbook") << c.after;
    }
    // A codeName on the x14 element is not the workbook's code name, so nothing is read.
    EXPECT_EQ(ReadWorkbookPart("<workbook " + m + " " + x14 + "><extLst><ext><x14:workbookPr codeName=\"No\"/></ext></extLst></workbook>")
                  .codeName,
              "");
}

TEST(CodeNames, SheetsAreListedAndSheetCodeNamesSet) {
    const std::string m = "xmlns=\"" + kMain + "\"";
    // The sheet name holds an entity, and sheetsX is a different element whose contents are not
    // listed as sheets.
    auto info = ReadWorkbookPart(
        "<workbook " + m + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"A &amp; B\" sheetId=\"1\" r:id=\"rId1\"/>"
        "<sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId7\"/></sheets><sheetsX/></workbook>");
    ASSERT_EQ(info.sheets.size(), 2u);
    // Attribute values come back with entities decoded.
    EXPECT_EQ(info.sheets[0].name, "A & B");
    EXPECT_EQ(info.sheets[1].relationshipId, "rId7");

    // With no sheetPr, one is inserted as the first child of worksheet.
    EXPECT_EQ(SetSheetCodeName("<worksheet " + m + "><dimension ref=\"A1\"/></worksheet>", "Sheet1"),
              "<worksheet " + m + "><sheetPr codeName=\"Sheet1\"/><dimension ref=\"A1\"/></worksheet>");
    // An existing sheetPr gains codeName as its first attribute; its other attributes and children
    // stay as they were.
    EXPECT_EQ(SetSheetCodeName("<worksheet " + m + "><sheetPr filterMode=\"false\"><tabColor/></sheetPr></worksheet>", "Sheet2"),
              "<worksheet " + m + "><sheetPr codeName=\"Sheet2\" filterMode=\"false\"><tabColor/></sheetPr></worksheet>");
    // sheetPr is found even when another element comes before it.
    EXPECT_EQ(SheetCodeName("<worksheet " + m + "><sheetProtection/><sheetPr codeName=\"Blatt1\"/></worksheet>"), "Blatt1");
    EXPECT_EQ(SheetCodeName("<worksheet " + m + "><!-- <sheetPr codeName=\"No\"/> --></worksheet>"), "");
    // Without the main namespace, sheetPr is not the spreadsheet element and no code name is read.
    EXPECT_EQ(SheetCodeName("<worksheet><sheetPr codeName=\"NoNamespace\"/></worksheet>"), "");
}

// A long sheet's code name is read and set from its first bytes: they settle it once
// they hold sheetPr's start tag, or the cells' before which it must come.
TEST(CodeNames, ASheetsFirstBytesSettleItsCodeName) {
    // A head cut off inside the sheet data, as a read of a long part's first bytes would give.
    const std::string m = "xmlns=\"" + kMain + "\"";
    const std::string named = "<worksheet " + m + "><sheetPr codeName=\"Blatt1\"><tabColor/></sheetPr><sheetData><row>";
    // The code name is settled by sheetPr's start tag alone; the unclosed row later on does not
    // matter.
    EXPECT_EQ(SheetHeadCodeName(named), "Blatt1");
    EXPECT_EQ(SetSheetHeadCodeName(named, "Sheet1"),
              "<worksheet " + m + "><sheetPr codeName=\"Sheet1\"><tabColor/></sheetPr><sheetData><row>");
    const std::string unnamed = "<worksheet " + m + "><dimension ref=\"A1\"/><sheetData><row r=\"1\"><c";
    // Reaching sheetData without a sheetPr settles the answer as no code name.
    EXPECT_EQ(SheetHeadCodeName(unnamed), "");
    EXPECT_EQ(SetSheetHeadCodeName(unnamed, "Sheet1"),
              "<worksheet " + m + "><sheetPr codeName=\"Sheet1\"/><dimension ref=\"A1\"/><sheetData><row r=\"1\"><c");
    // Too short to tell: read more.
    for (const std::string& early : {named.substr(0, named.find("codeName") + 4), unnamed.substr(0, unnamed.find("<sheetData"))}) {
        // The first cut stops after "code", inside the attribute name; the second stops before
        // sheetData. Neither settles anything, so the result is empty, asking for more bytes.
        EXPECT_FALSE(SheetHeadCodeName(early)) << early;
        EXPECT_FALSE(SetSheetHeadCodeName(early, "Sheet1")) << early;
    }
    // Properties after the cells are none of the sheet's.
    EXPECT_EQ(SheetCodeName("<worksheet " + m + "><sheetData/><sheetPr codeName=\"Late\"/></worksheet>"), "");
    // An end tag that matches no open element throws, even from a head that is cut short.
    EXPECT_THROW(SheetHeadCodeName("<worksheet " + m + "><dimension></sheetData>"), Failure);
}

TEST(CodeNames, PartsThatAreNotXmlAreRefused) {
    // An unclosed child, a start tag cut off, an empty text and a byte string: none is
    // well-formed, and each must throw, not pass through unchanged.
    for (const std::string& broken : {std::string("<workbook xmlns=\"") + kMain + "\"><workbookPr></workbook>",
                                      std::string("<workbook"), std::string(""), std::string("\xFF\xFE<\0w\0/\0>\0")}) {
        EXPECT_THROW(SetWorkbookCodeName(broken, "ThisWorkbook"), Failure) << broken;
    }
    // Relationships are parsed as XML too, so an unclosed Relationship throws.
    EXPECT_THROW(ReadRelationships("<Relationships><Relationship Id=\"a\"></Relationships>"), Failure);
}

}  // namespace
}  // namespace tolvarin::excelfile::ooxml
