#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <string>
#include <vector>

#include "platform/ui_services.h"

namespace pn::app {

// The rows of a preview as a table: the name now, the name after the pass, the note. The rows
// are read where they stand, so a list of 20,000 files shows at once.
class PreviewModel final : public QAbstractTableModel {
 public:
  explicit PreviewModel(const std::vector<platform::PreviewRow>& rows, QObject* parent = nullptr)
      : QAbstractTableModel(parent), rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<platform::PreviewRow>& rows_;
};

// The preview of a planned pass: a line saying how many files get new names, the list, and the
// buttons Rename (the default, Enter) and Cancel (Escape).
class TPreviewDlg final : public QDialog {
 public:
  TPreviewDlg(QWidget* parent, const std::string& folder,
              const std::vector<platform::PreviewRow>& rows);

  QLabel* Summary;
  QTableView* List;
  QPushButton* RenameBtn;
  QPushButton* CancelBtn;

 private:
  PreviewModel model_;
};

}  // namespace pn::app
