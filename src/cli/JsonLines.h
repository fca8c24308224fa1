#pragma once

#include <string>
#include <string_view>

#include "results/ResultRow.h"

namespace trawler {

// trawler-find's --format json: JSON Lines, one object per row and the totals
// as a last object, each on a line of its own:
//   {"name":"a.txt","folder":"/tmp","path":"/tmp/a.txt","type":"...","size":12,
//    "modified":"2024-05-01T09:30:15+09:00","created":null,"accessed":"...","attributes":"A"}
//   {"totals":{"files":1,"bytes":12}}
// Texts are UTF-8 (a text of the code page converted); a name, folder, path
// or type that is not valid UTF-8 is {"bytes":"<base64 of its bytes>"} in
// place of the string, so that every name comes back byte for byte. An
// unknown time is null; the times are the table export's ISO 8601 texts,
// to the second.
void AppendJsonRow(std::string& out, const TResultList& list, const TResultRow& row);
void AppendJsonTotals(std::string& out, const TResultList& list);

// A JSON value of `text`: a string when it is valid UTF-8, else the
// {"bytes": base64} object.
void AppendJsonText(std::string& out, std::string_view text);

}  // namespace trawler
