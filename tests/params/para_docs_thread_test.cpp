// Word, Excel and text lists read back through the parameter thread (commands 16-18) as the
// list editor opens them: the header first, the configuration from the database, then values.
#include <gtest/gtest.h>

#include "office/Docx.h"
#include "params/DocsFixtures.h"
#include "params/ParaDocs.h"
#include "params/ThreadFixture.h"

namespace orva {
namespace {

class ParaDocsThread : public test::ParaThreadFixture {
  protected:
    // Hidden groups are loaded too, so that every value of a list has its record.
    void SetUp() override {
        test::ParaThreadFixture::SetUp();
        Maint.hiddenParameters = true;
    }

    // Opens `file` as the editor does; false with the error in `error`.
    bool Import(const std::filesystem::path& file, PARA_CLASS& set, std::string& error) {
        const ParaDocKind kind = *ParaDocKindOf(file);
        ParaDocContent doc;
        if (!ReadParaDocument(file, kind, doc, error)) return false;
        const ParaLoadPlan plan = PlanParaDocOpen(db, doc.header, kind);
        if (!plan.ok) {
            error = plan.error;
            return false;
        }
        ApplyPlan(set, plan);
        session.fileName = file.string();
        if (!session.Run(set, plan.command, plan.followUp)) {
            error = session.error;
            return false;
        }
        return true;
    }
};

TEST_F(ParaDocsThread, EveryFormatRoundTripsThroughTheThread) {
    const PARA_CLASS set = test::RichSet(3);
    ASSERT_TRUE(db.StoreConfiguration(set)) << ErrMsg.get();
    for (const char* name : {"l.docx", "l.xlsx", "l.txt"}) {
        const auto file = home.path(name);
        ASSERT_TRUE(ExportParaDocument(file, set, *ParaDocKindOf(file))) << ErrMsg.get();
        PARA_CLASS back;
        std::string error;
        ASSERT_TRUE(Import(file, back, error)) << name << ": " << error;
        EXPECT_EQ(session.loadedInfo, 0) << name;
        EXPECT_EQ(session.valuesShown, set.totalRecords()) << name;
        ASSERT_EQ(back.nTotGpNo, set.nTotGpNo) << name;
        for (int g = 0; g < set.nTotGpNo; ++g)
            for (int i = 0; i < set.recordCount(g); ++i)
                EXPECT_EQ(back.pParAry[size_t(g)][size_t(i)].nValue,
                          set.pParAry[size_t(g)][size_t(i)].nValue)
                    << name << " P" << g << "-" << i;
        EXPECT_EQ(back.nParaVer, 1023) << name;
    }
}

TEST_F(ParaDocsThread, MissingRowsAreCountedAndAnOlderConfigurationIsUsed) {
    const PARA_CLASS set = test::RichSet(2);
    ASSERT_TRUE(db.StoreConfiguration(set)) << ErrMsg.get();
    // The list of a newer firmware: its version is not stored, the nearest older one serves.
    PARA_CLASS newer = test::RichSet(2, 3, 1030);
    std::string text = ParaTextDocument(newer);
    // Two rows deleted by hand.
    for (const char* code : {"     P1 - 01", "     P1 - 02"}) {
        const size_t at = text.find(code);
        ASSERT_NE(at, std::string::npos);
        text.erase(at, text.find("\r\n", at) + 2 - at);
    }
    home.write("cut.txt", text);
    PARA_CLASS back;
    std::string error;
    ASSERT_TRUE(Import(home.path("cut.txt"), back, error)) << error;
    EXPECT_EQ(back.DevInf.nVer, 1023);
    EXPECT_EQ(back.bOpenFakePar, 1);
    EXPECT_EQ(session.loadedInfo, 2);
}

TEST_F(ParaDocsThread, ASecondTableIsRefusedByTheValueRead) {
    const PARA_CLASS set = test::RichSet(1);
    ASSERT_TRUE(db.StoreConfiguration(set)) << ErrMsg.get();
    const auto file = home.path("l.docx");
    ASSERT_TRUE(ExportParaDocument(file, set, ParaDocKind::Word));
    PARA_CLASS back;
    ApplyPlan(back,
              PlanParaDocOpen(db, ParaDocHeader{0, kDocFormat, 0, 0x30002, 0, 1023, 1023, 1, 0},
                              ParaDocKind::Word));
    // The document gained a second table after its header was read.
    office::DocxDocument two;
    two.tables.resize(2);
    std::string error;
    ASSERT_TRUE(office::WriteDocx(file, two, error)) << error;
    session.fileName = file.string();
    EXPECT_FALSE(session.Run(back, kParaCmdConfFromDb, kFuReadWord));
    EXPECT_EQ(session.error,
              "Read Parameter Value From Word File Failed!\nTable No. is not right!\n"
              "Load_Para_from_WordFile() Error!");
}

}  // namespace
}  // namespace orva
