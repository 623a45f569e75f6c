// SPDX-License-Identifier: MIT
// OBJ conversion. Values are converted to 16.16 before vertices are shared, so two
// corners that the game could not tell apart become one vertex.
#include "tools/model/ObjModel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

namespace zvmodel {

namespace {

// Turns OBJ text into an indexed triangle list and then into payload bytes. ConvertObj reads the
// text once, line by line, collecting positions, normals and texture coordinates as doubles; a
// face line looks its corners up in what has been read so far, converts them to 16.16 and merges
// equal records through a map that lasts for the whole text. EncodeModel then writes the counts,
// records and indices. Range and count limits are enforced during conversion, so the encoder can
// narrow the counts to 16 bits without checking.
constexpr size_t kMaxCount = 65535;   // V and I are uint16 in the payload
// Checked before ToFixed: 32767 * 65536 = 2147418112 still fits an int32, while 32768 would not.
constexpr double kFixedLimit = 32767.0;

struct Corner {
    long position;   // index into positions, 0-based
    long uv;         // -1: none
    long normal;     // -1: none
};

struct Vec3 {
    double x, y, z;
};

// Returns false in every case, so a caller can set the reason and leave in one statement.
bool Fail(std::string* reason, int line, const std::string& text) {
    *reason = "line " + std::to_string(line) + ": " + text;
    return false;
}

// The whole token must be a number: "1.5x" is refused, and so are "inf" and "nan", which strtod
// itself accepts. *value may be overwritten even when the result is false.
bool ParseNumber(const std::string& token, double* value) {
    if (token.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(token.c_str(), &end);
    return end == token.c_str() + token.size() && std::isfinite(*value);
}

// One OBJ reference: 1-based, or negative counting back from the latest element.
bool ResolveReference(const std::string& token, size_t count, long* index) {
    if (token.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(token.c_str(), &end, 10);
    if (end != token.c_str() + token.size() || value == 0) return false;
    // With count 8, both "8" and "-1" resolve to 7, while "9" gives 8 and "-9" gives -1, which the
    // range check refuses. Zero names no element and was refused above.
    const long resolved = value > 0 ? value - 1 : static_cast<long>(count) + value;
    if (resolved < 0 || resolved >= static_cast<long>(count)) return false;
    *index = resolved;
    return true;
}

// Splits at the slashes, keeping empty parts: "5//2" becomes "5", "", "2". An empty middle part
// means no texture coordinates, but after a second slash the normal must be there, so "5//" fails.
bool ParseCorner(const std::string& token, size_t positions, size_t uvs, size_t normals,
                 Corner* corner) {
    std::string parts[3];
    int part = 0;
    for (char c : token) {
        if (c == '/') {
            // A third slash is refused here, which also keeps part within the array.
            if (++part > 2) return false;
        } else {
            parts[part] += c;
        }
    }
    corner->uv = -1;
    corner->normal = -1;
    if (!ResolveReference(parts[0], positions, &corner->position)) return false;
    if (part >= 1 && !parts[1].empty() && !ResolveReference(parts[1], uvs, &corner->uv)) {
        return false;
    }
    if (part == 2 && !ResolveReference(parts[2], normals, &corner->normal)) return false;
    return true;
}

Vec3 Normalised(Vec3 v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector stays zero instead of being divided by its length; a face without area ends up
    // with such a normal.
    if (length <= 0.0) return Vec3{0.0, 0.0, 0.0};
    return Vec3{v.x / length, v.y / length, v.z / length};
}

bool Fits(double value) { return std::fabs(value) <= kFixedLimit; }

using VertexKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t>;

// The key holds the complete record, so corners at one position with different normals or texture
// coordinates stay separate vertices.
VertexKey KeyOf(const ModelVertex& v) {
    return VertexKey(v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1],
                     v.normal[2], v.uv[0], v.uv[1]);
}

void PutU16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void PutI32(std::vector<uint8_t>* out, int32_t value) {
    // Shifting the unsigned bits gives the two's complement bytes, low one first: -1.0 is -65536,
    // written as 00 00 FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<uint8_t>(bits >> shift));
    }
}

}  // namespace

// 1.5 becomes 98304; halves round away from zero. The range is not checked here, so callers test
// it first.
int32_t ToFixed(double value) { return static_cast<int32_t>(std::lround(value * 65536.0)); }

// The model is emptied first and filled as faces are read, so after a false return it may hold
// part of the result.
bool ConvertObj(const std::string& text, Model* model, std::string* reason) {
    model->vertices.clear();
    model->indices.clear();
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<double> uvs;   // u, v pairs
    std::map<VertexKey, uint16_t> shared;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        // Splitting on whitespace also drops the carriage return of a CRLF line ending.
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        std::vector<std::string> args;
        std::string word;
        while (words >> word) args.push_back(word);
        if (keyword == "v" || keyword == "vn") {
            double xyz[3];
            // "v" may carry a fourth (w) or colour values; only x, y, z are used.
            if (args.size() < 3 || !ParseNumber(args[0], &xyz[0]) ||
                !ParseNumber(args[1], &xyz[1]) || !ParseNumber(args[2], &xyz[2])) {
                return Fail(reason, lineNumber, "expected three numbers after " + keyword);
            }
            if (!Fits(xyz[0]) || !Fits(xyz[1]) || !Fits(xyz[2])) {
                return Fail(reason, lineNumber, "value outside the 16.16 range");
            }
            (keyword == "v" ? positions : normals).push_back(Vec3{xyz[0], xyz[1], xyz[2]});
        } else if (keyword == "vt") {
            // v stays 0 when only u is given; values after the second are ignored.
            double u = 0.0;
            double v = 0.0;
            if (args.empty() || !ParseNumber(args[0], &u) ||
                (args.size() >= 2 && !ParseNumber(args[1], &v))) {
                return Fail(reason, lineNumber, "expected u and v after vt");
            }
            if (!Fits(u) || !Fits(v)) {
                return Fail(reason, lineNumber, "value outside the 16.16 range");
            }
            uvs.push_back(u);
            uvs.push_back(v);
        } else if (keyword == "f") {
            if (args.size() < 3) {
                return Fail(reason, lineNumber, "a face needs at least three corners");
            }
            // Every corner is resolved before a vertex is added, because the face normal needs the
            // positions of the whole polygon.
            std::vector<Corner> corners(args.size());
            for (size_t i = 0; i < args.size(); ++i) {
                if (!ParseCorner(args[i], positions.size(), uvs.size() / 2, normals.size(),
                                 &corners[i])) {
                    return Fail(reason, lineNumber, "bad face corner \"" + args[i] + "\"");
                }
            }
            // Newell's normal: right for any planar polygon, whatever its first corners.
            Vec3 faceNormal{0.0, 0.0, 0.0};
            // For (0,0,0), (1,0,0), (0,1,0) the z terms are 0, 1 and 0, so a counter-clockwise
            // face gets a normal towards +z.
            for (size_t i = 0; i < corners.size(); ++i) {
                const Vec3& a = positions[corners[i].position];
                const Vec3& b = positions[corners[(i + 1) % corners.size()].position];
                faceNormal.x += (a.y - b.y) * (a.z + b.z);
                faceNormal.y += (a.z - b.z) * (a.x + b.x);
                faceNormal.z += (a.x - b.x) * (a.y + b.y);
            }
            faceNormal = Normalised(faceNormal);
            std::vector<uint16_t> cornerIndex(corners.size());
            for (size_t i = 0; i < corners.size(); ++i) {
                const Corner& c = corners[i];
                const Vec3& p = positions[c.position];
                // Normals from the text are scaled to unit length too, so differently scaled
                // copies of one direction can share a vertex.
                const Vec3 n = c.normal >= 0 ? Normalised(normals[c.normal]) : faceNormal;
                ModelVertex vertex;
                vertex.position[0] = ToFixed(p.x);
                vertex.position[1] = ToFixed(p.y);
                vertex.position[2] = ToFixed(p.z);
                vertex.normal[0] = ToFixed(n.x);
                vertex.normal[1] = ToFixed(n.y);
                vertex.normal[2] = ToFixed(n.z);
                // c.uv counts pairs, whereas uvs is a flat list, hence the doubling.
                vertex.uv[0] = c.uv >= 0 ? ToFixed(uvs[2 * c.uv]) : 0;
                vertex.uv[1] = c.uv >= 0 ? ToFixed(uvs[2 * c.uv + 1]) : 0;
                const VertexKey key = KeyOf(vertex);
                const auto found = shared.find(key);
                if (found != shared.end()) {
                    cornerIndex[i] = found->second;
                    continue;
                }
                // Tested only when a new vertex is needed, so shared corners still work at the
                // limit. The highest index is 65534, which fits uint16.
                if (model->vertices.size() >= kMaxCount) {
                    return Fail(reason, lineNumber, "more than 65535 vertices");
                }
                const uint16_t index = static_cast<uint16_t>(model->vertices.size());
                model->vertices.push_back(vertex);
                shared.emplace(key, index);
                cornerIndex[i] = index;
            }
            // A fan around corner 0: four corners give (0,1,2) and (0,2,3), and n corners give n -
            // 2 triangles with the winding kept.
            for (size_t i = 1; i + 1 < corners.size(); ++i) {
                // 65535 is 3 * 21845, so exactly 21845 triangles fit.
                if (model->indices.size() + 3 > kMaxCount) {
                    return Fail(reason, lineNumber, "more than 65535 indices");
                }
                model->indices.push_back(cornerIndex[0]);
                model->indices.push_back(cornerIndex[i]);
                model->indices.push_back(cornerIndex[i + 1]);
            }
        }
    }
    // Concerns the text as a whole, so this reason carries no line number.
    if (model->indices.empty()) {
        *reason = "no faces";
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeModel(const Model& model) {
    std::vector<uint8_t> out;
    // The exact size: two 2-byte counts, 32 bytes per vertex and 2 per index. One triangle with
    // three vertices takes 4 + 96 + 6 = 106 bytes.
    out.reserve(4 + 32 * model.vertices.size() + 2 * model.indices.size());
    PutU16(&out, static_cast<uint32_t>(model.vertices.size()));
    for (const ModelVertex& v : model.vertices) {
        for (int32_t value : v.position) PutI32(&out, value);
        for (int32_t value : v.normal) PutI32(&out, value);
        for (int32_t value : v.uv) PutI32(&out, value);
    }
    PutU16(&out, static_cast<uint32_t>(model.indices.size()));
    for (uint16_t index : model.indices) PutU16(&out, index);
    return out;
}

}  // namespace zvmodel
