// A window-filling web page: the privacy policy or the terms of use. The
// page is loaded when the view is first shown (the web engine starts only
// then); loadUrl() before that changes nothing. When no usable address is
// given, the page asked for falls back to its address on the document host.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class QWebEngineView;

namespace camclient::app {

class CommonWebVC : public QWidget {
  Q_OBJECT
 public:
  // Which document the window shows; it decides the fallback address.
  enum class Page { Privacy, TermsOfUse };

  // initWithTitle:url: — the address is kept only when it may be opened
  // (https, or http on loopback).
  CommonWebVC(Page page, const QString& title, const QString& address, QWidget* parent = nullptr);

  void loadUrl(const QString& address);
  // Creates the web view and loads the page; runs once, on first show.
  void viewDidLoad();
  bool isViewLoaded() const { return webView != nullptr; }

  static QUrl fallbackUrl(Page page);

  QWebEngineView* webView = nullptr;
  QString windowTitle;
  std::optional<QUrl> URL;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QUrl addressOrFallback(const std::optional<QUrl>& url) const;

  Page page_;
};

}  // namespace camclient::app
