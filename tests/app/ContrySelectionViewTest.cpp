// The country picker: the compiled-in dialling-code table, search in any
// letter case, choices that survive the search, confirm and cancel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>

#include "app/BaseTableView.h"
#include "app/ContrySelectionCell.h"
#include "app/ContrySelectionView.h"
#include "app/CountryCodes.h"
#include "app/KRButton.h"

namespace camclient::app {
namespace {

// Checks the compiled-in country table and its parser, then drives the picker with simulated keys
// and clicks over a small table of its own. The table tests call loadCountryCodes and
// parseCountryCodes directly and need no widget. The picker tests share a fixture that puts a new
// ContrySelectionView into a shown host window; they act through its search field, rows and
// buttons, and read the outcome from the table view's model, the label and the callback. The
// picker disappears after a confirm or a cancel, so the fixture follows it with a QPointer that
// turns null.
TEST(CountryCodesTest, TheTableHoldsEveryCountryOnceWithItsCode) {
  const auto table = loadCountryCodes();
  // Fatal on purpose: with an empty table the loop below would have nothing to check and would
  // pass.
  ASSERT_GT(table.size(), 200u);
  QSet<QString> locales;
  for (const auto& row : table) {
    EXPECT_GT(row.code, 0) << row.en.toStdString();
    EXPECT_FALSE(row.en.isEmpty());
    EXPECT_EQ(row.locale.size(), 2) << row.en.toStdString();
    // Tested before the insert, so a repeated locale is reported at its second row.
    EXPECT_FALSE(locales.contains(row.locale)) << row.locale.toStdString();
    locales.insert(row.locale);
  }
  const struct {
    const char* locale;
    long long code;
    const char* name;
  } known[] = {{"US", 1, "United States"}, {"GB", 44, "United Kingdom"}, {"DE", 49, "Germany"},
               {"CN", 86, "China"},        {"IN", 91, "India"},          {"BR", 55, "Brazil"},
               {"JP", 81, "Japan"},        {"ZA", 27, "South Africa"},   {"AU", 61, "Australia"}};
  for (const auto& k : known) {
    // Rows are found by locale rather than by position, so the table's order is free to change.
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const CountryCode& c) { return c.locale == k.locale; });
    // Must stop the test here, because the iterator is dereferenced next.
    ASSERT_NE(it, table.end()) << k.locale;
    EXPECT_EQ(it->code, k.code) << k.locale;
    EXPECT_EQ(it->en, QString::fromUtf8(k.name));
  }
}

// A text without a countrycodes array gives an empty result, while a bad entry inside the array
// costs only itself. Of the five entries in the last case, only the first has both a name and a
// code that reads as a number, so one row is expected although its code is a string and its locale
// is missing.
TEST(CountryCodesTest, BrokenTablesGiveNoRows) {
  const struct {
    const char* text;
    size_t rows;
  } cases[] = {
      {"", 0},
      {"not json", 0},
      {"[1, 2]", 0},
      {R"({"other": []})", 0},
      {R"({"countrycodes": {}})", 0},
      {R"({"countrycodes": [{"code": 44, "en": "United Kingdom", "locale": "GB"}]})", 1},
      {R"({"countrycodes": [{"code": "44", "en": "United Kingdom"}, {"code": "4x", "en": "Bad"}, {"en": "No code"},
                            {"code": 1}, 7]})",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCountryCodes(QByteArray(c.text)).size(), c.rows);
  }
}

// The three "United" rows are not adjacent (Germany stands before the Emirates), so a search
// result shows whether table order is kept. The last row has a null locale, which the final test
// relies on.
std::vector<CountryCode> smallTable() {
  return {{1, QStringLiteral("United States"), QStringLiteral("US")},
          {44, QStringLiteral("United Kingdom"), QStringLiteral("GB")},
          {49, QStringLiteral("Germany"), QStringLiteral("DE")},
          {971, QStringLiteral("United Arab Emirates"), QStringLiteral("AE")},
          {86, QStringLiteral("China"), QStringLiteral("CN")},
          {7, QStringLiteral("Nowhere Land"), QString()}};
}

// Reads the model the view currently uses, so the names are the filtered rows in the order shown,
// not the whole table.
QStringList shownNames(const ContrySelectionView& view) {
  QStringList names;
  const auto* model = view.tableView->model();
  for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
  return names;
}

// Clicks the row with that name in the list as shown.
void clickRow(ContrySelectionView& view, const QString& name) {
  const auto* model = view.tableView->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex index = model->index(r, 0);
    if (index.data().toString() != name) continue;
    // visualRect gives viewport coordinates, so a row scrolled out of sight has to be brought into
    // view before its centre can be clicked.
    view.tableView->scrollTo(index);
    QTest::mouseClick(view.tableView->viewport(), Qt::LeftButton, {},
                      view.tableView->visualRect(index).center());
    return;
  }
  // Records a failure without ending the test, so the caller carries on with nothing clicked.
  ADD_FAILURE() << "no row " << name.toStdString();
}

// Also returns false when no row has that name, so a false result means "not ticked" only while
// the row is listed.
bool ticked(const ContrySelectionView& view, const QString& name) {
  const auto* model = view.tableView->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex index = model->index(r, 0);
    if (index.data().toString() == name)
      return index.data(ContrySelectionCell::SelectedRole).toBool();
  }
  return false;
}

class ContrySelectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(400, 480);
    // Owned by host_ as its Qt parent; tests that leave the picker open need no delete.
    picker_ = new ContrySelectionView(smallTable(), &host_);
    picker_->setGeometry(host_.rect());
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }

  QWidget host_;
  QPointer<ContrySelectionView> picker_;
};

TEST_F(ContrySelectionViewTest, SearchMatchesAnyCaseInTableOrderAndClearingShowsAll) {
  const QStringList all = shownNames(*picker_);
  EXPECT_EQ(all.size(), 6);
  EXPECT_EQ(picker_->tableView->objectName(), QStringLiteral("tableView"));
  QTest::keyClicks(picker_->searchField, QStringLiteral("uNiTeD"));
  EXPECT_EQ(shownNames(*picker_),
            (QStringList{QStringLiteral("United States"), QStringLiteral("United Kingdom"),
                         QStringLiteral("United Arab Emirates")}));
  picker_->searchField->clear();
  // Comparing whole lists checks the order as well as the number of rows.
  EXPECT_EQ(shownNames(*picker_), all);
  // No match: an empty list, though the full list has rows.
  QTest::keyClicks(picker_->searchField, QStringLiteral("atlantis"));
  EXPECT_TRUE(shownNames(*picker_).isEmpty());
}

TEST_F(ContrySelectionViewTest, AChoiceInASearchStaysTickedInTheFullList) {
  // Only "United Kingdom" contains "king", so it is row 0 of the search result but row 1 of the
  // full list.
  QTest::keyClicks(picker_->searchField, QStringLiteral("king"));
  clickRow(*picker_, QStringLiteral("United Kingdom"));
  EXPECT_EQ(picker_->contryLabel->text(), QStringLiteral("United Kingdom"));
  EXPECT_TRUE(ticked(*picker_, QStringLiteral("United Kingdom")));
  picker_->searchField->clear();
  EXPECT_TRUE(ticked(*picker_, QStringLiteral("United Kingdom")));
  // United States is row 0 of the full list, so a tick remembered by row number from the search
  // would turn up here.
  EXPECT_FALSE(ticked(*picker_, QStringLiteral("United States")));
  // Choosing another country in the full list moves the tick.
  clickRow(*picker_, QStringLiteral("Germany"));
  EXPECT_TRUE(ticked(*picker_, QStringLiteral("Germany")));
  EXPECT_FALSE(ticked(*picker_, QStringLiteral("United Kingdom")));
}

TEST_F(ContrySelectionViewTest, ConfirmPassesCodeAndNameAndRemovesThePicker) {
  int calls = 0;
  QString code, name;
  picker_->setDidselContry([&](const QString& c, const QString& n) {
    ++calls;
    code = c;
    name = n;
  });
  // Without a choice, confirm leaves the picker open and calls nothing.
  QTest::mouseClick(picker_->doneButton, Qt::LeftButton);
  // Gives a late callback or removal time to show before the checks that neither happened.
  QTest::qWait(100);
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(picker_);
  EXPECT_TRUE(picker_->isVisible());

  clickRow(*picker_, QStringLiteral("United Kingdom"));
  QTest::mouseClick(picker_->doneButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 10000));
  // The numeric code 44 arrives as text with a leading plus sign.
  EXPECT_EQ(code, QStringLiteral("+44"));
  EXPECT_EQ(name, QStringLiteral("United Kingdom"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return picker_.isNull(); }, 10000));
}

TEST_F(ContrySelectionViewTest, CancelRemovesThePickerWithoutCallingBack) {
  int calls = 0;
  picker_->setDidselContry([&](const QString&, const QString&) { ++calls; });
  // A country is chosen first, so there is something a callback could have passed on and the zero
  // count is down to cancel.
  clickRow(*picker_, QStringLiteral("China"));
  QTest::mouseClick(picker_->cancelButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return picker_.isNull(); }, 10000));
  EXPECT_EQ(calls, 0);
}

TEST_F(ContrySelectionViewTest, ACountryWithoutRegionCodeChosenInASearchEndsUnticked) {
  QTest::keyClicks(picker_->searchField, QStringLiteral("nowhere"));
  clickRow(*picker_, QStringLiteral("Nowhere Land"));
  // Clearing the search brings back the full list, where United Kingdom kept its tick in the test
  // above; this row has no locale and is expected to lose it.
  picker_->searchField->clear();
  EXPECT_FALSE(ticked(*picker_, QStringLiteral("Nowhere Land")));
}

}  // namespace
}  // namespace camclient::app
