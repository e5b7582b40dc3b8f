#pragma once
// Documents of several pages for the PDF and multi-page TIFF tests: PDFs made by the real gs
// and tiff2pdf, and pages of each kind (black-and-white, grey, colour) drawn in code.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "file_fixtures.h"
#include "files/document_page.h"

// Runs `program` with `arguments`; false (with its error output in the test log) unless it
// ends with code 0 within a minute.
inline bool RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// Writes `postScript` to a file and turns it into `pdf` with gs's pdfwrite device; `extra`
// goes before the input (passwords, for example).
inline bool MakePdf(const std::string& postScript, const std::string& pdf,
                    const QStringList& extra = {}) {
  const std::string source = pdf + ".ps";
  WriteBytes(source, std::vector<char>(postScript.begin(), postScript.end()));
  QStringList arguments = {
      "-q",        "-dSAFER",           "-dBATCH",
      "-dNOPAUSE", "-sDEVICE=pdfwrite", QString::fromStdString("-sOutputFile=" + pdf)};
  arguments += extra;
  arguments << QString::fromStdString(source);
  return RunTool("gs", arguments);
}

// Three pages of different sizes (in points: 300x200, 200x400, 144x144): red with a blue square
// of 100 points in the middle, green, and 50% grey.
inline const std::string kThreePagesPostScript =
    "<< /PageSize [300 200] >> setpagedevice\n"
    "1 0 0 setrgbcolor 0 0 300 200 rectfill\n"
    "0 0 1 setrgbcolor 100 50 100 100 rectfill showpage\n"
    "<< /PageSize [200 400] >> setpagedevice\n"
    "0 1 0 setrgbcolor 0 0 200 400 rectfill showpage\n"
    "<< /PageSize [144 144] >> setpagedevice\n"
    "0.5 setgray 0 0 144 144 rectfill showpage\n";

// A black-and-white page: black frame, a black disc and thin lines, so Group 4 has runs of
// every length to code.
inline cv::Mat BlackWhitePage(int width, int height) {
  cv::Mat page(height, width, CV_8UC1, cv::Scalar(255));
  cv::rectangle(page, cv::Rect(0, 0, width, height), cv::Scalar(0), 3);
  cv::circle(page, {width / 2, height / 2}, std::min(width, height) / 4, cv::Scalar(0), -1);
  for (int y = 10; y < height; y += 7) cv::line(page, {5, y}, {width / 3, y + 3}, cv::Scalar(0));
  return page;
}

// A smooth grey page (JPEG keeps it close).
inline cv::Mat GreyPage(int width, int height) {
  cv::Mat page(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.at<uchar>(y, x) = static_cast<uchar>(40 + (x + y) % 160);
  cv::GaussianBlur(page, page, {9, 9}, 3);
  return page;
}

// A colour page of four flat quarters (red, green, blue, yellow).
inline cv::Mat ColourPage(int width, int height) {
  cv::Mat page(height, width, CV_8UC3);
  const int hw = width / 2, hh = height / 2;
  page(cv::Rect(0, 0, hw, hh)).setTo(cv::Scalar(0, 0, 255));
  page(cv::Rect(hw, 0, width - hw, hh)).setTo(cv::Scalar(0, 255, 0));
  page(cv::Rect(0, hh, hw, height - hh)).setTo(cv::Scalar(255, 0, 0));
  page(cv::Rect(hw, hh, width - hw, height - hh)).setTo(cv::Scalar(0, 255, 255));
  return page;
}

// The mean absolute difference per sample between two pictures of one size and type.
inline double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  const cv::Scalar sums = cv::sum(difference);
  return (sums[0] + sums[1] + sums[2] + sums[3]) / (static_cast<double>(a.total()) * a.channels());
}
