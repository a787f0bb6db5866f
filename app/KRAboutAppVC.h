// The about box: the application's name and version, a short text, and two
// links that open the user agreement and the privacy policy in the system
// browser (only addresses the client may open: https, http on loopback).
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace camclient::app {

class KRAboutAppVC : public QWidget {
  Q_OBJECT
 public:
  explicit KRAboutAppVC(QWidget* parent = nullptr);

  // Open the agreement (respectively privacy) address of the cloud
  // configuration; an address that may not be opened opens nothing.
  void Ackonwledgements();
  void agreements();

  QWidget* BGView = nullptr;
  QLabel* AppName = nullptr;
  QLabel* VersionLabel = nullptr;
  QLabel* rightLabel = nullptr;
  QPushButton* agreementButton = nullptr;
  QPushButton* privacyButton = nullptr;
};

}  // namespace camclient::app
