"""What the package tells tools about itself: its version (the metadata's and the library's are
one), its type stubs (every name and attribute they declare is what the package has, and each
kind's attributes are what lumera.read gives), and help() on each kind of file."""

import ast
import importlib.metadata
import inspect
import pathlib
import pydoc
import sys
import types
import typing

import pytest

import lumera
from conftest import run_lmr

PACKAGE = pathlib.Path(lumera.__file__).parent
STUB = ast.parse((PACKAGE / "__init__.pyi").read_text())
STUB_CLASSES = {node.name: node for node in STUB.body if isinstance(node, ast.ClassDef)}


def test_the_metadata_names_the_version_of_the_library_loaded():
    assert importlib.metadata.version("lumera") == lumera.__version__
    assert lumera.__version__.count(".") == 2
    meta = importlib.metadata.metadata("lumera")
    assert meta["Name"] == "lumera" and "numpy" in meta.get_all("Requires-Dist")
    assert (PACKAGE / "py.typed").exists()


def stub_names():
    names = set()
    for node in STUB.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return {n for n in names if not n.startswith("_") or n == "__version__"}


def test_the_stub_declares_the_public_names_and_only_those():
    assert stub_names() == set(lumera.__all__) | {"__version__"}


def test_every_type_the_stub_names_resolves(monkeypatch):
    # Run as a module, its annotations left as text, then resolved one by one: a name the stub
    # uses and does not define or import fails here, as it would in a type checker.
    stub = types.ModuleType("lumera_stub")
    monkeypatch.setitem(sys.modules, "lumera_stub", stub)
    text = "from __future__ import annotations\n" + (PACKAGE / "__init__.pyi").read_text()
    exec(compile(text, str(PACKAGE / "__init__.pyi"), "exec"), stub.__dict__)
    for obj in vars(stub).values():
        if inspect.isfunction(obj) or (inspect.isclass(obj) and obj.__module__ == "lumera_stub"):
            typing.get_type_hints(obj)
            for member in vars(obj).values() if inspect.isclass(obj) else ():
                if isinstance(member, property):
                    member = member.fget
                if inspect.isfunction(member):
                    typing.get_type_hints(member)


def stub_members(name):
    """The attributes and methods the stub gives class ``name``, its stub bases' included."""
    node = STUB_CLASSES[name]
    members = {}
    for item in node.body:
        if isinstance(item, ast.AnnAssign):
            members[item.target.id] = "attribute"
        elif isinstance(item, ast.FunctionDef) and not item.name.startswith("__"):
            decorators = {d.id for d in item.decorator_list if isinstance(d, ast.Name)}
            members[item.name] = "property" if "property" in decorators else "method"
    for base in node.bases:
        if isinstance(base, ast.Name) and base.id in STUB_CLASSES:
            members = {**stub_members(base.id), **members}
    return members


@pytest.mark.parametrize("name", sorted(n for n in STUB_CLASSES if not n.startswith("_")))
def test_each_stub_method_is_the_packages(name):
    cls = getattr(lumera, name)
    assert isinstance(cls, type)
    for member, what in stub_members(name).items():
        if what == "method":
            assert callable(getattr(cls, member, None)), f"{name}.{member}"
        elif what == "property":
            assert isinstance(getattr(cls, member, None), property), f"{name}.{member}"


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """A file of every kind: the simulator's recorder upload and its route round trip."""
    upload = tmp_path_factory.mktemp("upload")
    route = tmp_path_factory.mktemp("route")
    run_lmr("--sim", "recorder-upload", upload)
    run_lmr("--sim", "route-roundtrip", route)
    found = {}
    for path in [*upload.rglob("*"), *route.iterdir()]:
        if path.is_file() and path.name != "upload.json":
            f = lumera.read(path)
            found.setdefault(f.kind, f)
    assert sorted(found) == ["ESP", "FDO", "LRF", "LRM", "ODM", "ORB", "TRD", "VCT"]
    return found


def test_each_kind_is_its_class_with_the_attributes_its_stub_and_help_name(files):
    for f in files.values():
        name = type(f).__name__
        assert isinstance(f, lumera.File) and type(f) is getattr(lumera, name)
        assert repr(f).startswith(f"lumera.{name}(kind='{f.kind}'")
        attributes = {m for m, what in stub_members(name).items() if what == "attribute"}
        assert set(vars(f)) == attributes, name
        text = pydoc.render_doc(type(f), renderer=pydoc.plaintext)
        for attribute in attributes:
            doc = getattr(type(f), attribute).__doc__
            assert doc and attribute in text and doc.split("\n")[0] in text, f"{name}.{attribute}"
    trend = files["TRD"]
    for part, cls in ((trend.curves, lumera.TrendCurve), (trend.points, lumera.TrendPoint)):
        assert part and all(type(p) is cls for p in part)
        attributes = {m for m, what in stub_members(cls.__name__).items() if what == "attribute"}
        assert all(set(vars(p)) == attributes for p in part)


def test_a_missing_attribute_is_an_attribute_error(files):
    with pytest.raises(AttributeError, match="span"):
        files["FDO"].span
    assert getattr(files["FDO"], "span", None) is None
