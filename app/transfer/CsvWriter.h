#pragma once

#include "transfer/ExportWriter.h"

namespace grubble {

// RFC 4180 CSV with CRLF line ends: a header and one row per listed tab, newest first.
class CsvWriter : public ExportWriter {
public:
    StoreStatus write(ExportSource& source, const ExportTarget& target) override;
};

}  // namespace grubble
