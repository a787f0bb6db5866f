// The stream-quality drop-down over a live picture: a button with the label
// of the quality in use that unfolds upwards into a column of the camera's
// other qualities. Choosing one hands its number to the owner, which switches
// the stream and then calls loadResolution with it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/KRButton.h"
#include "model/camera/Capability.h"

namespace camclient::home {

class KRResolutionView : public QWidget {
  Q_OBJECT

 public:
  using DidSel = std::function<void(const std::string& qualityNumber)>;

  static constexpr int kFoldedHeight = 25;
  static constexpr int kOptionHeight = 24;
  static constexpr int kUnfoldedExtra = 29;

  explicit KRResolutionView(QWidget* parent = nullptr);
  KRResolutionView(std::string_view cameraID, QWidget* parent);
  static KRResolutionView* initWithCameraID(std::string_view cameraID, QWidget* parent = nullptr);

  // A live view of the camera starts: shows the view folded with the
  // camera's qualities and the stored (or default) one in use.
  void loadCameraParamWithCameraID(std::string_view cameraID);
  // The quality in use and the main button's title.
  void loadResolution(std::string_view qualityNumber);
  // The label of the first quality with that number; empty when none has it.
  std::string getResolutionName(std::string_view qualityNumber) const;
  // The qualities other than the one in use, in the cloud's order.
  std::vector<model::QualityModel> getAvliableTitleList() const;
  // The main button: folds an unfolded menu, unfolds a folded one.
  void toggleAction();
  // An option button: its quality goes to didSel and the menu folds.
  void SelAction(app::KRButton* sender);

  void setDidSel(DidSel block) { didSel_ = std::move(block); }
  const std::string& cameraID() const { return cameraID_; }
  const std::vector<model::QualityModel>& ResolutionArray() const { return resolutionArray_; }
  const std::string& selectedQuliNum() const { return selectedQuliNum_; }
  bool isExpand() const { return isExpand_; }
  app::KRButton* SelBtn() const { return selBtn_; }
  const std::vector<app::KRButton*>& btnArray() const { return btnArray_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setMenuHeight(int height);
  void placeButtons();
  static void styleButton(app::KRButton* button, const QColor& background);

  std::string cameraID_;
  std::vector<model::QualityModel> resolutionArray_;
  std::string selectedQuliNum_;
  bool isExpand_ = false;
  app::KRButton* selBtn_ = nullptr;
  std::vector<app::KRButton*> btnArray_;
  DidSel didSel_;
};

}  // namespace camclient::home
