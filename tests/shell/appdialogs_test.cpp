/*
 * Checks the tables FILETYPEFILTER, FILETYPEMASK and FILETYPEEXT, which are indexed by file type,
 * and then the life of the shared dialog manager. The expected strings of a type stand in one row,
 * so its filter, mask and extension are compared together. The manager test needs DIALOGMANAGER to
 * be null at its start and leaves it null again.
 */
#include "shell/appdialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTypes, FiltersMasksAndExtensions) {
  const struct {
    TmvmFileType type;
    const char *filter, *mask, *ext;
  } rows[] = {
      {ftAnyFile, "Any file|*.*", "*.*", ""},
      {ftImportDrill,
       "Vestranoli Drill (*.kjq)|*.kjq|KXV Sequence (*.kxvs)|*.kxvs|All files|*.*", "*.kjq",
       "kjq"},
      {ftExportDrill, "Vestranoli Drill (*.kjq)|*.kjq|All files|*.*", "*.kjq", "kjq"},
      {ftHTML, "HTML file (*.html)|*.html", "*.htm;*.html", "html"},
      {ftXML, "HTML file (*.xml)|*.xml", "*.xml", "xml"},
      {ftTxt, "Text file (*.txt)|*.txt", "*.txt", "txt"},
      {ftMediaPlayerFile, "MP3 file|*.mp3|WAV file|*.wav|MIDI file|*.mid|Any file|*.*",
       "*.mp3;*.WAV;*.mid", ""},
      {ftVideoFile, "avi|*.avi|mpg|*.mpg|mpeg|*.mpeg|mp4|*.mp4|Any file|*.*",
       "*.avi;*.mpg;*.mpeg;*.mp4", ""},
      {ftBitmap, "BMP file|*.bmp", "*.bmp", "bmp"},
      {ftCSV, "CSV file|*.csv", "*.csv", "csv"},
      {ftPNG, "PNG file|*.png", "*.png", "png"},
      {ftUnknown, "Any file|*.*", "*.*", ""},
  };
  ASSERT_EQ(std::size(rows), 12u);
  for (const auto& r : rows) {
    EXPECT_STREQ(FILETYPEFILTER[r.type], r.filter) << r.type;
    EXPECT_STREQ(FILETYPEMASK[r.type], r.mask) << r.type;
    EXPECT_STREQ(FILETYPEEXT[r.type], r.ext) << r.type;
  }
}

TEST(FileTypes, OneManagerForTheRun) {
  EXPECT_EQ(DIALOGMANAGER, nullptr);
  APPDIALOGSINIT();
  TDialogManager* manager = DIALOGMANAGER;
  ASSERT_NE(manager, nullptr);
  // A repeated init keeps the existing manager, and one APPDIALOGSDONE is enough after two inits:
  // the calls are not counted.
  APPDIALOGSINIT();
  EXPECT_EQ(DIALOGMANAGER, manager);
  APPDIALOGSDONE();
  EXPECT_EQ(DIALOGMANAGER, nullptr);
}

}  // namespace
