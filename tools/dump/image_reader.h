// Reads a built message image back into the catalog model that a catalog
// source reads into: name, tag, stamps and every message, empty entries
// included.
//
// The image is followed as the host follows it, but from the file and
// without running any of its code: the Image Information Record at its place
// in .data, identified by its marker and magic; the catalog list; the
// Catalog Descriptor; the lookup routine, whose absolute operands are the
// group count table, the group start table, the entry table and the empty
// text, and whose first compare holds the group bound; the Version-Control
// Record behind tkvercn1; the version resource. Every address read from the
// image must be one that the base relocations adjust, and must lie, with
// everything read through it, inside one section.
//
// Every table and text is checked while it is read. The first problem ends
// the read with one line that says what is wrong and where.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "source/source.h"

namespace txc::dump {

// Where the reader found the image's records and tables, as addresses
// relative to the image base.
struct ImagePlaces {
    uint32_t record = 0;
    uint32_t catalog_list = 0;
    uint32_t descriptor = 0;
    uint32_t lookup = 0;
    uint32_t group_count_table = 0;
    uint32_t group_start_table = 0;
    uint32_t entries = 0;
    uint32_t empty_text = 0;
    uint32_t version_record = 0;
};

struct ImageCatalog {
    // The messages in table order (group, then number); each message's
    // `file` is the image, its `line` 0.
    CatalogSource catalog;
    int group_bound = 0;
    ImagePlaces places;
};

// Reads the image file at `path`. On any problem returns nothing and sets
// `problem` to one line: "PATH: error: what is wrong".
std::optional<ImageCatalog> read_image(const std::string& path, std::string& problem);

// The same on the bytes of a file; `name` stands for the file in `problem`.
std::optional<ImageCatalog> read_image_bytes(std::string bytes, const std::string& name, std::string& problem);

// Reads a whole regular file of at most `limit` bytes. Returns an empty
// string, or the reason it cannot.
std::string read_input_file(const std::string& path, std::string& bytes, size_t limit);

}  // namespace txc::dump
