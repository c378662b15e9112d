#!/usr/bin/env python3
"""The layers of cmake/Layers.txt, checked three ways.

  layers_test.py graph    SOURCE_DIR WORK_DIR [cmake options...]
      configures the source afresh into WORK_DIR with --graphviz and fails
      on a cycle among the table's library targets or on a library that
      links one of a higher layer;
  layers_test.py dynamic  LIST_FILE
      fails when a program of LIST_FILE (one path a line) needs a library of
      the GUI toolkit (readelf -d: NEEDED libQt6...);
  layers_test.py includes SOURCE_DIR
      fails when a file of a folder of the table includes, directly or
      through the project's headers it includes, a header of a higher
      layer's folder, or when a file of layers 1-3 reaches a header of the
      GUI toolkit;
  layers_test.py folders  SOURCE_DIR
      fails when a folder of the table belongs to two targets, lies inside
      another target's folder, or shares its top-level folder with another
      layer; when a folder of sources is missing from the table; or when a
      folder of tests mirrors no folder of the tree.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

GUI_FIRST_LAYER = 4
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
QT_HEADER = re.compile(r'^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*$|q[a-z]+\.h$)')


def read_table(source):
    """[(layer, target, [folders])] from cmake/Layers.txt."""
    rows = []
    with open(os.path.join(source, 'cmake', 'Layers.txt'), encoding='utf-8') as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if words:
                rows.append((int(words[0]), words[1], words[2:]))
    return rows


def folder_layers(rows):
    return {folder: layer for layer, _, folders in rows for folder in folders}


def check_graph(source, work, options):
    rows = read_table(source)
    layer_of = {target: layer for layer, target, _ in rows}
    dot = os.path.join(work, 'targets.dot')
    # Afresh: nothing cached from an earlier run counts.
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(['cmake', '-S', source, '-B', work, '-G', 'Ninja', '--graphviz=' + dot] + options,
                   check=True, stdout=subprocess.DEVNULL)
    names, edges = {}, {}
    with open(dot, encoding='utf-8') as f:
        text = f.read()
    for node, label in re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', text):
        names[node] = label
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        if names.get(a) in layer_of and names.get(b) in layer_of:
            edges.setdefault(names[a], set()).add(names[b])
    missing = [t for t in layer_of if t not in names.values()]
    faults = ['%s of the table is no target of the configure' % t for t in missing]
    for a, targets in sorted(edges.items()):
        for b in sorted(targets):
            if layer_of[b] > layer_of[a]:
                faults.append('%s (layer %d) links %s (layer %d)' % (a, layer_of[a], b, layer_of[b]))
    # A cycle: a target reached again on the path that left it.
    state = {}

    def visit(t, path):
        state[t] = 1
        for u in sorted(edges.get(t, ())):
            if state.get(u) == 1:
                faults.append('cycle: ' + ' -> '.join(path[path.index(u):] + [u]))
            elif u not in state:
                visit(u, path + [u])
        state[t] = 2

    for t in sorted(layer_of):
        if t not in state:
            visit(t, [t])
    return faults


def check_dynamic(list_file):
    faults = []
    with open(list_file, encoding='utf-8') as f:
        programs = [line.strip() for line in f if line.strip()]
    if not programs:
        return ['no program to check in ' + list_file]
    for p in programs:
        out = subprocess.run(['readelf', '-d', p], check=True, capture_output=True, text=True).stdout
        for lib in re.findall(r'\(NEEDED\)\s+Shared library: \[([^\]]+)\]', out):
            if lib.startswith('libQt'):
                faults.append('%s needs %s' % (p, lib))
    return faults


def check_includes(source):
    rows = read_table(source)
    layers = folder_layers(rows)

    def layer_of(path):
        folder = os.path.dirname(path)
        return layers.get(folder)

    direct = {}

    def includes(path):
        if path not in direct:
            found = []
            with open(os.path.join(source, path), encoding='utf-8', errors='replace') as f:
                for kind, name in INCLUDE.findall(f.read()):
                    if kind == '"':
                        for candidate in (name, os.path.join(os.path.dirname(path), name)):
                            if os.path.isfile(os.path.join(source, candidate)):
                                found.append(os.path.normpath(candidate))
                                break
                    elif QT_HEADER.match(name):
                        found.append('<%s>' % name)
            direct[path] = found
        return direct[path]

    faults = []
    for folder, layer in sorted(layers.items()):
        base = os.path.join(source, folder)
        if not os.path.isdir(base):
            faults.append('%s of the table is no folder' % folder)
            continue
        for name in sorted(os.listdir(base)):
            if not name.endswith(('.cpp', '.h', '.c')):
                continue
            start = os.path.join(folder, name)
            seen, todo = {start: [start]}, [start]
            while todo:
                path = todo.pop()
                for inc in includes(path):
                    if inc in seen:
                        continue
                    seen[inc] = seen[path] + [inc]
                    if inc.startswith('<'):
                        if layer < GUI_FIRST_LAYER:
                            faults.append('%s (layer %d) reaches %s: %s' % (start, layer, inc, ' -> '.join(seen[inc])))
                        continue
                    other = layer_of(inc)
                    if other is not None and other > layer:
                        faults.append('%s (layer %d) reaches %s (layer %d): %s' %
                                      (start, layer, inc, other, ' -> '.join(seen[inc])))
                        continue
                    todo.append(inc)
    return faults


# Folders beside the layers: what they hold is no library of the table.
BESIDE = {'plugins', 'tools', 'bench', 'cmake', 'examples', 'packaging', 'scripts', 'tests'}
# Folders of tests that mirror no source folder: the shared fixtures, the
# fuzz harnesses, the installed programs and these checks.
TESTS_OWN = {'support', 'fuzz', 'install', 'layers'}
SOURCE_FILE = ('.cpp', '.h', '.c')


def holds_sources(path):
    return any(n.endswith(SOURCE_FILE) for n in os.listdir(path))


def check_folders(source):
    rows = read_table(source)
    faults, owner, top_layer = [], {}, {}
    for layer, target, folders in rows:
        for folder in folders:
            if folder in owner:
                faults.append('%s belongs to %s and %s' % (folder, owner[folder][1], target))
            owner[folder] = (layer, target)
    for folder, (layer, target) in sorted(owner.items()):
        for other, (_, other_target) in owner.items():
            if other_target != target and folder.startswith(other + '/'):
                faults.append('%s (%s) lies inside %s (%s)' % (folder, target, other, other_target))
        top = folder.split('/')[0]
        if top in top_layer and top_layer[top][0] != layer:
            faults.append('%s/ holds layer %d (%s) and layer %d (%s)' %
                          (top, layer, folder, top_layer[top][0], top_layer[top][1]))
        top_layer.setdefault(top, (layer, folder))
    # Every folder of sources in the layers' top-level folders is the table's.
    for top in sorted(top_layer):
        for path, dirs, _ in os.walk(os.path.join(source, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith('.'))
            rel = os.path.relpath(path, source)
            if holds_sources(path) and rel not in owner:
                faults.append('%s holds sources but is in no row of the table' % rel)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if (os.path.isdir(path) and not name.startswith(('.', 'build')) and name not in BESIDE
                and name not in top_layer):
            faults.append('%s/ is neither a layer of the table nor a folder beside them' % name)
    # The tests mirror the tree: a folder of tests names a folder of sources.
    tests = os.path.join(source, 'tests')
    for path, dirs, files in os.walk(tests):
        dirs[:] = sorted(d for d in dirs if d not in TESTS_OWN or path != tests)
        rel = os.path.relpath(path, tests)
        if any(f.endswith('_test.cpp') for f in files) and not os.path.isdir(os.path.join(source, rel)):
            faults.append('tests/%s mirrors no folder of the tree' % rel)
    return faults


def main(argv):
    mode = argv[1] if len(argv) > 1 else ''
    if mode == 'graph' and len(argv) >= 3:
        work = argv[3] if len(argv) > 3 else tempfile.mkdtemp(prefix='cadenza-layers-')
        faults = check_graph(argv[2], work, argv[4:])
    elif mode == 'dynamic' and len(argv) == 3:
        faults = check_dynamic(argv[2])
    elif mode == 'includes' and len(argv) == 3:
        faults = check_includes(argv[2])
    elif mode == 'folders' and len(argv) == 3:
        faults = check_folders(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
