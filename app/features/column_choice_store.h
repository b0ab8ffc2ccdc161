#pragma once
// The list's columns as the user left them, kept between starts in the probe's settings file
// (group [columns], a key per column named by a word of its own, so that an edited file reads
// plainly): each column's width, and which of the columns beyond the form's three the user hid.

#include <QString>

#include <array>
#include <optional>

#include "verify/list/row_store.h"

struct ColumnChoice {
    std::array<std::optional<int>, LIST_COLUMN_COUNT> widths; // none: the opening width
    std::array<bool, LIST_COLUMN_COUNT> hidden{};             // by the user; the form's never
};

class ColumnChoiceStore {
  public:
    explicit ColumnChoiceStore(QString file) : m_file(std::move(file)) {}

    // What is kept; a value that is no width or no choice (an edited file) is left out.
    [[nodiscard]] ColumnChoice load() const;
    // False when the file cannot be written.
    bool save(const ColumnChoice& choice) const;

  private:
    QString m_file;
};
