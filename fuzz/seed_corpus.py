"""What the seed generators share: where a target's corpus lives and how seeds are written."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, seeds):
    """Writes each seed (name: bytes) into corpus/<folder>."""
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)
