// Reads the tables of a markdown document, for the tests that hold docs/protocol.md to the code: the
// first table under a heading, each cell without its surrounding blanks and, where the whole cell is
// one name in backticks, without the backticks.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using TDocRow = std::vector<std::string>;

struct TDocTable {
    TDocRow Header;
    std::vector<TDocRow> Rows;
};

// The whole file; empty when it cannot be read.
inline std::string ReadTextFile(const std::string &Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string DocCell(std::string Cell) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    Cell.erase(Cell.begin(), std::find_if_not(Cell.begin(), Cell.end(), blank));
    Cell.erase(std::find_if_not(Cell.rbegin(), Cell.rend(), blank).base(), Cell.end());
    if (Cell.size() >= 2 && Cell.front() == '`' && Cell.back() == '`' && Cell.find('`', 1) == Cell.size() - 1)
        Cell = Cell.substr(1, Cell.size() - 2);
    return Cell;
}

// The cells of a table line "| a | b |".
inline TDocRow DocCells(const std::string &Line) {
    TDocRow cells;
    std::size_t from = 1;
    for (std::size_t bar = Line.find('|', from); bar != std::string::npos; bar = Line.find('|', from)) {
        cells.push_back(DocCell(Line.substr(from, bar - from)));
        from = bar + 1;
    }
    return cells;
}

// The first table under the heading whose text is Title (any level), up to the next heading; an
// empty table when there is none.
inline TDocTable DocTable(const std::string &Text, const std::string &Title) {
    std::istringstream in(Text);
    std::string line;
    bool under = false;
    TDocTable table;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool heading = line.starts_with('#');
        if (!under) {
            const std::size_t start = line.find_first_not_of('#');
            under = heading && start != std::string::npos && DocCell(line.substr(start)) == Title;
            continue;
        }
        if (heading || (!line.starts_with('|') && !table.Header.empty()))
            break;
        if (!line.starts_with('|'))
            continue;
        const TDocRow cells = DocCells(line);
        const bool separator = std::all_of(cells.begin(), cells.end(), [](const std::string &c) {
            return !c.empty() && c.find_first_not_of("-:") == std::string::npos;
        });
        if (table.Header.empty())
            table.Header = cells;
        else if (!separator)
            table.Rows.push_back(cells);
    }
    return table;
}
