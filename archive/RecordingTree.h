#pragma once

#include "archive/DiscRecorder.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

struct Iso_Image;
struct Iso_Dir;

namespace fm {

// The image as inserted so far: names, their source paths, folders. Kept apart
// from libisofs so that inserting never touches the drive or an image that is
// being written.
struct DiscRecorder::Node
{
    QString name;
    QString source; // empty for a folder made only in the image
    bool folder = false;
    std::vector<std::unique_ptr<Node>> children; // in the order of inserting
    QHash<QString, Node *> byName;

    Node *child(const QString &childName) const { return byName.value(childName); }

    Node *add(std::unique_ptr<Node> node)
    {
        Node *n = node.get();
        byName.insert(n->name, n);
        children.push_back(std::move(node));
        return n;
    }
};

// Puts the inserted tree into the libisofs image. A listed file replaces a
// carried-over file of the same name; folders merge; where a file and a
// folder meet, the carried-over one stays.
bool addToImage(Iso_Image *image, Iso_Dir *dir,
                const std::vector<std::unique_ptr<DiscRecorder::Node>> &children, QString *error);

} // namespace fm
