#pragma once
// The open dialog's file list in French, whatever the locale.

#include <QIdentityProxyModel>

namespace remplacer::window {

// Between Qt's file dialog and its list of files: sizes, dates and the folders'
// type as a French reader writes them. Qt writes sizes and dates in the
// system's locale (English under the C locale), which its translations do not
// reach, and its French texts lack the name of a folder.
class FrenchFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace remplacer::window
