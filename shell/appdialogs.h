// APPDIALOGS: the file-dialog manager and the kinds of file that the
// program's file dialogs offer, each with its filter text (pairs of a
// description and a mask, all joined by "|"), its file mask and its default
// extension (without dot; empty for none). No dialog of the program uses
// them yet.
#pragma once

#include <iterator>

// The one manager, made when the program starts and freed at its end; it
// has no operations.
class TDialogManager {};

extern TDialogManager* DIALOGMANAGER;

enum TmvmFileType {
  ftAnyFile,
  ftImportDrill,
  ftExportDrill,
  ftHTML,
  ftXML,
  ftTxt,
  ftMediaPlayerFile,
  ftVideoFile,
  ftBitmap,
  ftCSV,
  ftPNG,
  ftUnknown
};

inline constexpr const char* FILETYPEFILTER[] = {
    "Any file|*.*",
    "Vestranoli Drill (*.kjq)|*.kjq|KXV Sequence (*.kxvs)|*.kxvs|All files|*.*",
    "Vestranoli Drill (*.kjq)|*.kjq|All files|*.*",
    "HTML file (*.html)|*.html",
    "HTML file (*.xml)|*.xml",
    "Text file (*.txt)|*.txt",
    "MP3 file|*.mp3|WAV file|*.wav|MIDI file|*.mid|Any file|*.*",
    "avi|*.avi|mpg|*.mpg|mpeg|*.mpeg|mp4|*.mp4|Any file|*.*",
    "BMP file|*.bmp",
    "CSV file|*.csv",
    "PNG file|*.png",
    "Any file|*.*"};

inline constexpr const char* FILETYPEMASK[] = {
    "*.*",   "*.kjq", "*.kjq", "*.htm;*.html", "*.xml", "*.txt", "*.mp3;*.WAV;*.mid",
    "*.avi;*.mpg;*.mpeg;*.mp4", "*.bmp", "*.csv", "*.png", "*.*"};

inline constexpr const char* FILETYPEEXT[] = {"",    "kjq", "kjq", "html", "xml", "txt",
                                              "",    "",    "bmp", "csv",  "png", ""};

static_assert(std::size(FILETYPEFILTER) == ftUnknown + 1);
static_assert(std::size(FILETYPEMASK) == ftUnknown + 1);
static_assert(std::size(FILETYPEEXT) == ftUnknown + 1);

// Start and end of the program: the one manager.
void APPDIALOGSINIT();
void APPDIALOGSDONE();
