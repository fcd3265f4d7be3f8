// The distributor's branding: a title, a few web links and a PNG logo from
// "app_distro.xml" in the data folder, installed on the first start from the
// bundled "distro.xml".
//
// The check value "v" is an integrity check against damage, not a proof of
// who wrote the file: the file lies in a folder the user can write.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/appstreams.h"
#include "foundation/appxmlfile.h"
#include "platform/gui/gui_component.h"
#include "platform/gui/gui_graphics.h"

class TDistroData : public TXmlFile {
public:
  // CRC32A of the check text: the check constant, then per direct child of
  // the root its value and the constant.
  std::string CRC();
  // No attribute "v", or "v" equal to CRC.
  bool VALID();
};

class TDistro : public TComponent {
public:
  // Keeps the folder (made when missing), installs the bundled file and
  // loads the installed one.
  TDistro(TComponent* owner, const std::string& folder);
  ~TDistro() override;

  // The folder + "app_distro.xml".
  std::string DISTROFN() const;
  // The bundled "distro.xml" is copied to DISTROFN when that is missing, or
  // when the bundled text holds " overwrite=", is longer than 200 bytes and
  // its SHA-1 differs from the one the installed copy records in its root
  // attribute "src". The bundled file always stays. Without either file an
  // empty "<distro></distro>" is written.
  void INSTALLDISTRO();
  // Reads and checks the file and takes the branding from it; a missing,
  // foreign or failing file leaves no branding. A "date" not above 10,000
  // becomes today's day number and is saved.
  void LOADDISTRO(const std::string& fileName);
  void CLEAR();

  // The logo (the installed file is read again first while there is none);
  // nullptr without one.
  TPortableNetworkGraphic* LOGO();
  // The logo as PNG bytes, made once; nullptr without a logo.
  TMemoryStream* LOGOMS();
  // The logo's size fitted to height: a taller logo is scaled down, with
  // grow a lower one up; the width in proportion. 0 and 0 without a logo.
  void CALCLOGOSIZE(int32_t height, bool grow, int32_t& width, int32_t& h);
  // "<img src=distro_logo width="W" height="H" />"; empty without a logo.
  std::string IMG(int32_t height, bool grow);
  // The links as anchors joined by separator: one line is an address,
  // optionally a blank and the text to show. Only http:, https: and mailto:
  // addresses become anchors; address and text are HTML-escaped; other lines
  // are skipped.
  std::string LINKSHTML(const std::string& separator) const;

  const std::string& Folder() const { return folder_; }
  // Plain text: callers that put it into HTML escape it.
  const std::string& Title() const { return title_; }
  const std::string& Links() const { return links_; }
  int64_t Date() const { return date_; }
  bool ShowInCaption() const { return showInCaption_; }

private:
  std::string folder_;
  std::unique_ptr<TPortableNetworkGraphic> logo_;
  std::unique_ptr<TMemoryStream> logoStream_;
  std::string title_;
  std::string links_;
  int64_t date_ = 0;
  bool showInCaption_ = false;
};

// The one instance; made by CREATEDISTRO, gone with its owner.
extern TDistro* DISTRO;
// Makes DISTRO for the folder unless it exists.
void CREATEDISTRO(TComponent* owner, const std::string& folder);
