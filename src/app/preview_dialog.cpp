/*
 * Shows a planned pass as a table of three columns and gives the user's choice as the dialog's
 * result. The model turns a row into text only when the view asks for a cell, and reads it from
 * the caller's vector, to which it keeps a reference. That vector must therefore outlive the
 * dialog and stay unchanged while it is open.
 */
#include "app/preview_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "window/file_number_logic.h"
#include "window/preview_texts.h"

namespace pn::app {
namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A valid parent is a cell, and the cells of a table have no children; only the invalid root index
// has rows.
int PreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) {
    return {};
  }
  // The row is not checked against the vector: the index must come from this model, whose rowCount
  // keeps it in range.
  const platform::PreviewRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0:
      return FromBytes(row.before);
    case 1:
      return FromBytes(row.after);
    default:
      return FromBytes(window::PreviewNote(row.marks));
  }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
    return {};
  }
  static const char* const kColumns[] = {window::kPreviewBeforeColumn, window::kPreviewAfterColumn,
                                         window::kPreviewNoteColumn};
  // The clamp keeps the lookup inside the three captions: section 5 gives the note's caption,
  // section -1 that of the name before.
  return QString(kColumns[std::clamp(section, 0, 2)]);
}

TPreviewDlg::TPreviewDlg(QWidget* parent, const std::string& folder,
                         const std::vector<platform::PreviewRow>& rows)
    : QDialog(parent), model_(rows) {
  setWindowTitle(window::kPreviewTitle);
  // Rows whose name stays as it is are listed but not counted here: with a to b and c to c,
  // rows.size() is 2 and renamed is 1.
  const auto renamed = static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(),
                    [](const platform::PreviewRow& row) { return row.after != row.before; }));
  Summary = new QLabel(FromBytes(window::PreviewSummary(folder, rows.size(), renamed)), this);
  Summary->setTextFormat(Qt::PlainText);
  Summary->setWordWrap(true);
  List = new QTableView(this);
  List->setModel(&model_);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setWordWrap(false);
  List->verticalHeader()->hide();
  // Fixed row heights and no measuring of every row: the list shows and scrolls at once.
  List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 4);
  List->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  List->horizontalHeader()->setStretchLastSection(true);
  List->setColumnWidth(0, 200);
  List->setColumnWidth(1, 200);
  RenameBtn = new QPushButton(window::kPreviewRenameBtn, this);
  CancelBtn = new QPushButton(window::kPreviewCancelBtn, this);
  RenameBtn->setDefault(true);
  RenameBtn->setAutoDefault(true);
  // A button in a dialog is auto-default unless told otherwise, and then becomes the default while
  // it has the focus; Cancel would take that role from Rename.
  CancelBtn->setAutoDefault(false);
  connect(RenameBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(RenameBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Summary);
  layout->addWidget(List);
  layout->addLayout(buttons);
  resize(620, 420);
  RenameBtn->setFocus(Qt::OtherFocusReason);
}

}  // namespace pn::app
