#!/usr/bin/env python3
"""Writes the background scenes Storm, Garden and Solar and their materials.

    tools/scenery/backgrounds.py [content dir]      (default: content)

The scenes are data like any other (content/Scenes/Background_<Name>.json);
this script lays out their scenery from a seed so that a change of palette or
of layout is one edit here, and writes the same files every time. It follows
docs/art.md "Making a new background": every object on layer 12, scenery
under the Skybox 90 to 160 units ahead, a grid floor under the track, the fog
a little darker than the horizon, the level's materials tinted and pulsed.
"""
import json
import math
import os
import random
import sys

CONTENT = sys.argv[1] if len(sys.argv) > 1 else "content"
LEVEL = ["Materials/Level/" + m for m in ("Tile", "TileEdge", "Obstacle", "Decor", "DecorFade")]
LOD_LEVEL = ["Materials/Level/" + m for m in ("Tile", "TileEdge", "Obstacle", "Diamond", "Crown", "Portal",
                                               "Checkpoint", "Switcher", "Rotator", "Decor")]


def rgb(h, a=1.0):
    return [round(int(h[i:i + 2], 16) / 255.0, 3) for i in (1, 3, 5)] + [a]


def write(path, data, compact=False):
    full = os.path.join(CONTENT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(json.dumps(data, indent=None if compact else 2) + "\n")


def world_material(color, rim, emission=0.0, extra=None):
    props = {"_Color": color, "_RimColor": rim, "_Tint": [1, 1, 1, 1], "_Invert": 0, "_Bend": 0}
    if emission:
        props["_Emission"] = emission
    props.update(extra or {})
    return {"shader": "Kovalux/World", "properties": props}


def glow_material(color, opacity=0.8, beat=True):
    props = {"_MainTex": "Textures/Glow", "_Color": color, "_Opacity": opacity}
    if beat:
        props["_BeatStrength"] = 0
    return {"shader": "Kovalux/Additive", "properties": props}


def obj(name, position, scale, mesh, material, rotation=None, children=None, components=None):
    o = {"name": name, "position": [round(v, 3) for v in position], "scale": [round(v, 3) for v in scale],
         "components": [{"type": "MeshRenderer", "mesh": mesh, "materials": [material]}] + (components or []),
         "layer": 12}
    if rotation:
        o["rotation"] = [round(v, 3) for v in rotation]
    if children:
        o["children"] = children
    return o


def group(name, children, components=None, position=None):
    g = {"name": name, "layer": 12, "children": children}
    if components:
        g["components"] = components
    if position:
        g["position"] = position
    return g


def beat_motion(beats, offset=(0, 0, 0), scale=(0, 0, 0), step=(0, 0, 0), decay=0.3):
    return {"type": "BeatMotion", "beats": beats, "punchOffset": list(offset), "punchScale": list(scale),
            "stepRotation": list(step), "decay": decay}


def floor(material):
    tiles = []
    i = 0
    for z in (-20, 20, 60, 100, 140):
        for x in (-40, 0, 40):
            tiles.append({"name": "Floor%02d" % i, "position": [x, -3.0, z], "scale": [4.0, 1.0, 4.0],
                          "components": [{"type": "MeshRenderer", "mesh": "plane", "materials": [material]}],
                          "layer": 12})
            i += 1
    return group("Floor", tiles)


def particles(name, position, box, color, color2, rate, size, speed, lifetime, gravity=0.0, local=False):
    return {"name": name, "position": position, "layer": 12, "components": [
        {"type": "ParticleSystem", "looping": True, "prewarm": True, "duration": 4, "maxParticles": 200,
         "startLifetime": {"min": lifetime[0], "max": lifetime[1]}, "startSpeed": {"min": speed[0], "max": speed[1]},
         "startSize": {"min": size[0], "max": size[1]}, "startColor": color, "startColor2": color2,
         "randomStartColor": True, "gravityModifier": gravity, "rateOverTime": rate, "shape": "box",
         "shapeBoxSize": box, "simulationSpace": "local" if local else "world"},
        {"type": "ParticleRenderer", "blend": "Additive",
         "alphaOverLifetime": {"keys": [[0, 0], [0.2, 1], [0.8, 1], [1, 0]]}}]}


def background(name, look, skybox_children, own, beat, lod_own, quality_objects):
    prefix = "Materials/Backgrounds/%s/" % name
    lods = [{"defaultShader": "Kovalux/World", "lodShader": "Kovalux/World_Cheap", "material": m}
            for m in LOD_LEVEL + [prefix + m for m in lod_own]]
    lods.append({"defaultShader": "Kovalux/Grid", "lodShader": "Kovalux/Grid_Cheap", "material": prefix + "Floor"})
    beats = [{"material": "Materials/Level/Tile", "beats": 2}, {"material": "Materials/Level/TileEdge", "beats": 16},
             {"material": "Materials/Level/Diamond", "beats": 16}, {"material": prefix + "Floor", "beats": 16}]
    beats += [{"material": prefix + m, "beats": b} for m, b in beat]
    skybox = {"name": "Skybox", "layer": 12, "children": skybox_children,
              "components": [{"type": "GraphicsQualityObject", "qualitySettingRequired": "medium",
                              "graphicsSceneObject": "Background/Skybox/" + q} for q in quality_objects]}
    scene = {"name": "Background_" + name, "objects": [{
        "name": "Background", "layer": 12,
        "components": [
            {"type": "Background", "tileTintColor": look["tileTint"], "sunPosition": "Background/Sun",
             "skybox": "Background/Skybox", "tileMaterial": "Materials/Level/Tile", "defaultFogColor": look["fog"],
             "backgroundMaterials": LEVEL + [prefix + m for m in own], "beatMaterials": beats, "lodMaterials": lods,
             "decoreMaterials": ["Materials/Level/Decor", "Materials/Level/DecorFade"]},
            {"type": "RenderSettings", "lightDirection": look["light"], "lightColor": look["lightColor"],
             "ambientColor": look["ambient"], "fogMode": "ExponentialSquared", "fogColor": look["fog"],
             "fogDensity": look["density"], "fogStart": 10, "fogEnd": 100, "skyColor": look["sky"],
             "horizonColor": look["horizon"], "groundColor": look["ground"], "skyExponent": look["exponent"]}],
        "children": [{"name": "Sun", "position": look["sun"], "layer": 12}, skybox]}]}
    write("Scenes/Background_%s.json" % name, scene)


def storm():
    """Thunderheads: a violet night of piled clouds, lightning that strikes on the bar, rain."""
    rng = random.Random(41)
    p = "Materials/Backgrounds/Storm/"
    write(p + "Cloud.json", world_material(rgb("#2a1a4c"), rgb("#a88bff", 0.75), 0.12))
    write(p + "CloudLit.json", world_material(rgb("#4a2f80"), rgb("#e0d4ff", 0.85), 0.3))
    write(p + "Bolt.json", glow_material(rgb("#d8ccff"), 0.95))
    write(p + "Flash.json", glow_material(rgb("#7a5cff"), 0.35))
    write(p + "Moon.json", {"shader": "Kovalux/Unlit", "properties": {"_Color": rgb("#e8e0ff")}})
    write(p + "MoonHalo.json", glow_material(rgb("#9a80ff"), 0.45, beat=False))
    write(p + "Floor.json", {"shader": "Kovalux/Grid", "properties": {
        "_Color": rgb("#0a0416"), "_GridColor": rgb("#9a5cff", 0.45), "_GridSize": 4.0,
        "_Tint": [1, 1, 1, 1], "_Invert": 0, "_BeatStrength": 0}})
    clouds = []
    for i in range(18):
        side = -1 if i % 2 == 0 else 1
        x = side * rng.uniform(16, 120)
        z = rng.uniform(90, 140)
        y = rng.uniform(6, 30)
        s = rng.uniform(20, 42)
        mat = p + ("CloudLit" if i % 3 == 0 else "Cloud")
        clouds.append(obj("Cloud%02d" % i, [x, y, z], [s * 1.6, s * 0.55, s], "sphere", mat,
                          components=[beat_motion("second", offset=(0, 0.6, 0), decay=0.5)] if i % 4 == 0 else None))
    canopy = [obj("Canopy%d" % i, [x, 46, 130], [90, 12, 40], "sphere", p + "Cloud") for i, x in enumerate((-110, 0, 110))]
    bolts = []
    for i, (x, z) in enumerate(((-60, 120), (45, 135), (-20, 150), (85, 110))):
        segs = []
        y = 38.0
        px = 0.0
        for k in range(4):
            dx = rng.uniform(-4, 4)
            segs.append(obj("Seg%d" % k, [px + dx / 2, y - 5, 0], [1.2, 10.5, 1.0], "quad", p + "Bolt",
                            rotation=[0, 0, math.degrees(math.atan2(dx, 10))]))
            px += dx
            y -= 10
        bolts.append(group("Bolt%d" % i, segs + [obj("Flash", [0, 20, 2], [60, 60, 1], "quad", p + "Flash")],
                           position=[x, 0, z]))
    moon = group("Moon", [obj("MoonDisc", [30, 40, 170], [14, 14, 14], "sphere", p + "Moon"),
                          obj("MoonHalo", [30, 40, 174], [90, 90, 1], "quad", p + "MoonHalo")])
    rain = particles("Rain", [0, 14, 40], [60, 4, 60], [0.7, 0.6, 1.0, 0.5], [0.5, 0.5, 1.0, 0.35], 90,
                     (0.04, 0.08), (0.0, 0.2), (1.2, 1.8), gravity=0.9)
    look = {"tileTint": [0.7, 0.5, 1.0, 0.8], "fog": [0.11, 0.05, 0.2, 1], "density": 0.011,
            "light": [-0.3, -0.8, 0.5], "lightColor": [0.75, 0.7, 1.0, 1], "ambient": [0.12, 0.08, 0.22, 1],
            "sky": [0.05, 0.02, 0.12, 1], "horizon": [0.34, 0.18, 0.56, 1], "ground": [0.02, 0.0, 0.05, 1],
            "exponent": 0.5, "sun": [7.0, 17.0, 80.0]}
    background("Storm", look, [moon, group("Clouds", clouds + canopy), group("Bolts", bolts), floor(p + "Floor"), rain],
               own=["Cloud", "CloudLit", "Floor"], beat=[("Bolt", 2), ("Flash", 2), ("CloudLit", 16)],
               lod_own=["Cloud", "CloudLit"], quality_objects=["Rain"])


def garden():
    """Crystal garden: an emerald night of quartz prisms that swell on the beat, spores drifting up."""
    rng = random.Random(53)
    p = "Materials/Backgrounds/Garden/"
    write(p + "Quartz.json", world_material(rgb("#06261f"), rgb("#5cffc8", 0.6), 0.1))
    write(p + "Rose.json", world_material(rgb("#2a0a22"), rgb("#ff7ad8", 0.6), 0.1))
    write(p + "Heart.json", glow_material(rgb("#7dffd0"), 0.9))
    write(p + "RoseHeart.json", glow_material(rgb("#ff8ae0"), 0.8))
    write(p + "Hill.json", world_material(rgb("#03140f"), rgb("#2fbf8f", 0.35)))
    write(p + "Moon.json", {"shader": "Kovalux/Unlit", "properties": {"_Color": rgb("#eafff6")}})
    write(p + "MoonHalo.json", glow_material(rgb("#6affc0"), 0.4, beat=False))
    write(p + "Floor.json", {"shader": "Kovalux/Grid", "properties": {
        "_Color": rgb("#02100c"), "_GridColor": rgb("#3dffb0", 0.4), "_GridSize": 3.0,
        "_Tint": [1, 1, 1, 1], "_Invert": 0, "_BeatStrength": 0}})
    crystals = []
    for i in range(22):
        side = -1 if i % 2 == 0 else 1
        x = side * rng.uniform(16, 140)
        z = rng.uniform(90, 160)
        h = rng.uniform(10, 36)
        w = rng.uniform(2.5, 5.5)
        rose = i % 5 == 2
        lean = rng.uniform(-14, 14)
        heart = obj("Heart", [0, 0.1, -0.6], [2.4, 0.5, 1], "quad", p + ("RoseHeart" if rose else "Heart"))
        crystals.append(obj("Crystal%02d" % i, [x, h / 2 - 4, z], [w, h, w], "hexprism", p + ("Rose" if rose else "Quartz"),
                            rotation=[0, rng.uniform(0, 60), lean], children=[heart],
                            components=[beat_motion("fourth" if i % 2 == 0 else "first", scale=(0.06, 0.1, 0.06),
                                                    decay=0.35)]))
    hills = [obj("Hill%02d" % i, [x, -7, rng.uniform(110, 150)], [rng.uniform(50, 80), rng.uniform(8, 14), 30], "sphere",
                 p + "Hill") for i, x in enumerate((-130, -70, -20, 40, 95, 150))]
    moon = group("Moon", [obj("MoonDisc", [-34, 30, 165], [18, 18, 18], "sphere", p + "Moon"),
                          obj("MoonHalo", [-34, 30, 169], [110, 110, 1], "quad", p + "MoonHalo")])
    spores = particles("Spores", [0, 2, 40], [50, 6, 60], [0.5, 1.0, 0.8, 0.7], [1.0, 0.6, 0.9, 0.6], 30,
                       (0.06, 0.14), (0.1, 0.4), (3.0, 5.0), gravity=-0.04)
    look = {"tileTint": [0.35, 1.0, 0.75, 0.8], "fog": [0.01, 0.08, 0.07, 1], "density": 0.013,
            "light": [0.35, -0.75, 0.55], "lightColor": [0.7, 1.0, 0.9, 1], "ambient": [0.06, 0.16, 0.13, 1],
            "sky": [0.0, 0.03, 0.03, 1], "horizon": [0.05, 0.3, 0.24, 1], "ground": [0.0, 0.03, 0.02, 1],
            "exponent": 0.45, "sun": [-9.0, 13.0, 80.0]}
    background("Garden", look, [moon, group("Hills", hills), group("Crystals", crystals), floor(p + "Floor"), spores],
               own=["Quartz", "Rose", "Hill", "Floor"], beat=[("Heart", 16), ("RoseHeart", 2)],
               lod_own=["Quartz", "Rose", "Hill"], quality_objects=["Spores"])


def solar():
    """Corona: black space round a burning star, its rings turning a step on every bar, drifting rocks."""
    rng = random.Random(67)
    p = "Materials/Backgrounds/Solar/"
    write(p + "Star.json", {"shader": "Kovalux/Unlit", "properties": {"_Color": rgb("#ffcc55"), "_BeatStrength": 0}})
    write(p + "Corona.json", glow_material(rgb("#ff8a2a"), 0.7))
    write(p + "Flare.json", glow_material(rgb("#ffd23d"), 0.5))
    write(p + "Ring.json", world_material(rgb("#3a1a06"), rgb("#ffb03d", 0.7), 0.35))
    write(p + "Rock.json", world_material(rgb("#140a06"), rgb("#ff7a2a", 0.45)))
    write(p + "Floor.json", {"shader": "Kovalux/Grid", "properties": {
        "_Color": rgb("#0a0402"), "_GridColor": rgb("#ffd05a", 0.4), "_GridSize": 4.0,
        "_Tint": [1, 1, 1, 1], "_Invert": 0, "_BeatStrength": 0}})
    star = group("Star", [
        obj("Disc", [0, 26, 175], [44, 44, 44], "sphere", p + "Star"),
        obj("Corona", [0, 26, 178], [170, 170, 1], "quad", p + "Corona"),
        obj("Flare", [0, 26, 180], [260, 40, 1], "quad", p + "Flare"),
        obj("RingA", [0, 26, 175], [80, 80, 3], "torus", p + "Ring", rotation=[72, 0, 12],
            components=[beat_motion("first", step=(0, 0, 22.5), decay=0.4)]),
        obj("RingB", [0, 26, 175], [112, 112, 2], "torus", p + "Ring", rotation=[80, 0, -18],
            components=[beat_motion("first", step=(0, 0, -11.25), decay=0.5)])])
    rocks = []
    for i in range(26):
        side = -1 if i % 2 == 0 else 1
        s = rng.uniform(2, 9)
        rocks.append(obj("Rock%02d" % i, [side * rng.uniform(14, 130), rng.uniform(-2, 30), rng.uniform(90, 160)],
                         [s, s * rng.uniform(0.6, 1.0), s * rng.uniform(0.7, 1.1)], "bevelledbox", p + "Rock",
                         rotation=[rng.uniform(0, 90), rng.uniform(0, 90), rng.uniform(0, 90)],
                         components=[beat_motion("fourth", step=(0, 15, 0), decay=0.3)] if i % 3 == 0 else None))
    dust = particles("Dust", [0, 10, 70], [200, 30, 40], [1.0, 0.8, 0.4, 0.8], [1.0, 0.5, 0.2, 0.6], 8,
                     (0.1, 0.3), (0.0, 0.05), (8, 14), local=True)
    look = {"tileTint": [1.0, 0.9, 0.55, 0.8], "fog": [0.08, 0.03, 0.01, 1], "density": 0.012,
            "light": [0.0, -0.6, -0.8], "lightColor": [1.0, 0.8, 0.55, 1], "ambient": [0.16, 0.09, 0.05, 1],
            "sky": [0.01, 0.0, 0.01, 1], "horizon": [0.32, 0.12, 0.03, 1], "ground": [0.02, 0.01, 0.0, 1],
            "exponent": 0.55, "sun": [0.0, 14.0, 80.0]}
    background("Solar", look, [star, group("Rocks", rocks), floor(p + "Floor"), dust],
               own=["Ring", "Rock", "Floor"], beat=[("Corona", 16), ("Flare", 2), ("Star", 2)],
               lod_own=["Ring", "Rock"], quality_objects=["Dust"])


if __name__ == "__main__":
    storm()
    garden()
    solar()
