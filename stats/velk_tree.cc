// The roll-up tree: a red-black tree of rows ordered by key, balanced on the
// way down as a key is looked up (top-down insertion), so that finding a
// key and inserting it when it is new is one pass. Nodes come in blocks of
// 62, so that building a tree allocates once per 62 distinct keys.
#include <errno.h>
#include <stdlib.h>

#include "stats/velk_internal.h"

namespace {

enum { kNodesPerBlock = 62 };

struct Node {
    __VELKROW* row;
    Node* link[2];  // smaller, larger
    bool red;
};

struct Block {
    Block* next;
    uint32_t used;
    Node nodes[kNodesPerBlock];
};

bool isRed(Node const* n) {
    return n != nullptr && n->red;
}

Node* rotate(Node* root, int dir) {
    Node* save = root->link[!dir];
    root->link[!dir] = save->link[dir];
    save->link[dir] = root;
    root->red = true;
    save->red = false;
    return save;
}

Node* rotate2(Node* root, int dir) {
    root->link[!dir] = rotate(root->link[!dir], !dir);
    return rotate(root, dir);
}

}  // namespace

struct velk_tree {
    __VELKTABLE const* table;
    Node* root;
    Block* blocks;
    uint32_t nblocks;

    Node* node(__VELKROW* row) {
        if (blocks == nullptr || blocks->used == kNodesPerBlock) {
            Block* b = static_cast<Block*>(malloc(sizeof(Block)));
            if (b == nullptr) {
                return nullptr;
            }
            b->next = blocks;
            b->used = 0;
            blocks = b;
            ++nblocks;
        }
        Node* n = &blocks->nodes[blocks->used++];
        n->row = row;
        n->link[0] = n->link[1] = nullptr;
        n->red = true;
        return n;
    }
};

extern "C" {

struct velk_tree* velk_tree_new(const __VELKTABLE* t) {
    velk_tree* tree = static_cast<velk_tree*>(calloc(1, sizeof(velk_tree)));
    if (tree != nullptr) {
        tree->table = t;
    }
    return tree;
}

__VELKROW* velk_tree_insert(struct velk_tree* tree, __VELKROW* row, int* inserted) {
    *inserted = 0;
    if (tree->root == nullptr) {
        tree->root = tree->node(row);
        if (tree->root == nullptr) {
            return nullptr;
        }
        tree->root->red = false;
        *inserted = 1;
        return row;
    }
    // A false root above the real one, so that rotations at the top need no
    // special case. g, p, q: grandparent, parent, current; t: above g.
    Node head = {nullptr, {nullptr, tree->root}, false};
    Node* t = &head;
    Node* g = nullptr;
    Node* p = nullptr;
    Node* q = tree->root;
    int dir = 0;
    int last = 0;
    __VELKROW* found = nullptr;
    for (;;) {
        if (q == nullptr) {
            q = tree->node(row);
            if (q == nullptr) {
                break;
            }
            p->link[dir] = q;
            *inserted = 1;
        } else if (isRed(q->link[0]) && isRed(q->link[1])) {
            q->red = true;
            q->link[0]->red = false;
            q->link[1]->red = false;
        }
        if (isRed(q) && isRed(p)) {
            int dir2 = t->link[1] == g;
            t->link[dir2] = q == p->link[last] ? rotate(g, !last) : rotate2(g, !last);
        }
        int cmp = velk_compare_data(tree->table, q->row->data, row->data);
        if (cmp == 0) {
            found = q->row;
            break;
        }
        last = dir;
        dir = cmp < 0;
        if (g != nullptr) {
            t = g;
        }
        g = p;
        p = q;
        q = q->link[dir];
    }
    tree->root = head.link[1];
    tree->root->red = false;
    if (found == nullptr) {
        errno = ENOMEM;
    }
    return found;
}

void velk_tree_walk(const struct velk_tree* tree, void (*visit)(void* arg, __VELKROW* row), void* arg) {
    // A red-black tree of n nodes is at most 2 log2(n + 1) deep.
    Node* stack[2 * 8 * sizeof(void*) + 2];
    int depth = 0;
    Node* n = tree->root;
    while (n != nullptr || depth > 0) {
        while (n != nullptr) {
            stack[depth++] = n;
            n = n->link[0];
        }
        n = stack[--depth];
        Node* larger = n->link[1];
        visit(arg, n->row);
        n = larger;
    }
}

void velk_tree_free(struct velk_tree* tree) {
    if (tree == nullptr) {
        return;
    }
    while (Block* b = tree->blocks) {
        tree->blocks = b->next;
        free(b);
    }
    free(tree);
}

uint32_t velk_tree_blocks(const struct velk_tree* tree) {
    return tree->nblocks;
}

}  // extern "C"
