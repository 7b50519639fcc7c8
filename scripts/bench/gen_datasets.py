#!/usr/bin/env python3
"""Writes sample datasets for pacelot: whole-portfolio backup documents named
bench_1.json, bench_2.json, ... one per requested size, where a size is the
number of asset snapshots in the document.

The output is deterministic: the same sizes and seed give the same bytes.
Snapshots are streamed to the file as they are made, so a document of a
million snapshots needs little memory.

What the runner's scenarios look for is in every document: asset names
"Bench Asset 0001", "Bench Asset 0002", ... (the keyword searches), the tag
text "00042" on a few assets, snapshot dates inside 2026-03-01..2026-07-01
(both ends included), assets in other currencies than USD, and positions that
are bought, sold and closed to zero.

Usage: gen_datasets.py [--sizes 200,2000,20000] [--out DIR] [--seed N]
"""

import argparse
import datetime
import json
import math
import pathlib
import random
import sys
import uuid

INSTITUTION_TYPES = ["bank", "securities", "payment_platform", "crypto_exchange", "wallet", "other"]

# Two institutions per type, each with the categories that fit it.
INSTITUTIONS = [
    ("bank", "Harbor Savings Bank", ["Checking", "Savings", "Time Deposits", "Mortgage"]),
    ("bank", "Zürcher Handelsbank", ["Current Account", "Fixed Deposits", "Credit Line"]),
    ("securities", "Northgate Brokerage", ["US Equities", "ETFs", "Bonds", "Options"]),
    ("securities", "Pacific Rim Securities", ["HK Equities", "Mutual Funds", "REITs"]),
    ("payment_platform", "QuickPay", ["Balance", "Money Market"]),
    ("payment_platform", "Lantern Wallet Pay", ["Balance", "Wealth Products", "Credit Card"]),
    ("crypto_exchange", "Meridian Exchange", ["Spot", "Staking", "Margin Loan"]),
    ("crypto_exchange", "Blockyard", ["Spot", "Earn"]),
    ("wallet", "Cold Storage", ["Hardware Wallet"]),
    ("wallet", "Mobile Wallet", ["Hot Wallet", "Stablecoins"]),
    ("other", "Home & Property", ["Real Estate", "Vehicles", "Loans"]),
    ("other", "Private Holdings", ["Private Equity", "Collectibles", "Pension"]),
]

# Currency, weight, exchange rate into USD. USD is the most common.
CURRENCIES = [
    ("USD", 55, "1"),
    ("EUR", 12, "1.0842"),
    ("CNY", 10, "0.1383"),
    ("HKD", 8, "0.1281"),
    ("JPY", 6, "0.006712"),
    ("GBP", 5, "1.2695"),
    ("SGD", 4, "0.7431"),
]

STATUSES = ["active", "archived", "hidden"]
LIQUIDITIES = ["very_high", "high", "medium", "fixed"]
RISKS = ["low", "medium", "high"]
TAG_POOL = ["core", "growth", "income", "dividend", "long-term", "speculative", "emergency-fund",
            "retirement", "tax-advantaged", "family", "travel", "hedge"]
LIABILITY_WORDS = ("Mortgage", "Credit Line", "Credit Card", "Margin Loan", "Loans")

FIRST_DAY = datetime.date(2025, 1, 1)
LAST_DAY = datetime.date(2026, 12, 31)
DAY_COUNT = (LAST_DAY - FIRST_DAY).days + 1
# The read scenarios ask for 2026-03-01..2026-06-30 and 2026-03-01..2026-07-01.
RANGE_START = (datetime.date(2026, 3, 1) - FIRST_DAY).days
RANGE_END = (datetime.date(2026, 7, 1) - FIRST_DAY).days

# An asset has at most one snapshot per day; keep room for gaps.
MAX_SNAPSHOTS_PER_ASSET = 600

OFFSETS = ["+08:00", "+00:00", "-05:00", "+01:00", "+09:00", "-08:00", "Z", "+05:30"]


def make_uuid(rng):
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))


def q(text):
    """A JSON string."""
    return json.dumps(text, ensure_ascii=False)


def decimal_value(rng, value, places):
    """An exact decimal: mostly a JSON string, sometimes a JSON number."""
    text = f"{value:.{places}f}"
    if rng.random() < 0.1:
        number = float(text)
        return str(int(number)) if number.is_integer() else repr(number)
    return q(text)


def asset_count_for(snapshots):
    if snapshots <= 0:
        return 4
    return max(4, math.ceil(snapshots / MAX_SNAPSHOTS_PER_ASSET), round(1.2 * math.sqrt(snapshots)))


def split_snapshots(rng, total, assets):
    """Snapshot counts per asset, uneven, summing to total, each at most the cap."""
    weights = [rng.uniform(0.2, 1.8) for _ in range(assets)]
    scale = total / sum(weights)
    counts = [min(MAX_SNAPSHOTS_PER_ASSET, int(w * scale)) for w in weights]
    missing = total - sum(counts)
    i = 0
    while missing > 0:
        if counts[i % assets] < MAX_SNAPSHOTS_PER_ASSET:
            counts[i % assets] += 1
            missing -= 1
        i += 1
    return counts


def pick_days(rng, count, wants_range_ends):
    """count distinct day offsets in ascending order; the range ends first when asked."""
    chosen = set()
    if wants_range_ends and count >= 2:
        chosen.update((RANGE_START, RANGE_END))
    # Most of an asset's snapshots fall in the range the read scenarios ask
    # for, so small datasets hit it too.
    while len(chosen) < count:
        if rng.random() < 0.25:
            chosen.add(rng.randint(RANGE_START, RANGE_END))
        else:
            chosen.add(rng.randrange(DAY_COUNT))
    return sorted(chosen)


def offset_datetime(rng, day):
    offset = rng.choice(OFFSETS)
    fraction = ""
    roll = rng.random()
    if roll < 0.2:
        fraction = f".{rng.randrange(1000):03d}"
    elif roll < 0.3:
        fraction = f".{rng.randrange(1000000):06d}"
    return f"{day.isoformat()}T{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}{fraction}{offset}"


class Asset:
    def __init__(self, rng, index, category, institution_type):
        self.id = make_uuid(rng)
        self.index = index
        self.category_id = category["id"]
        self.name = f"Bench Asset {index:04d}"
        currency = rng.choices([c[0] for c in CURRENCIES], weights=[c[1] for c in CURRENCIES])[0]
        self.currency = currency
        self.rate = next(c[2] for c in CURRENCIES if c[0] == currency)
        self.liability = category["name"] in LIABILITY_WORDS
        self.cash_like = self.liability or institution_type in ("bank", "payment_platform")
        self.status = rng.choices(STATUSES, weights=[80, 12, 8])[0]
        self.liquidity = rng.choice(LIQUIDITIES)
        self.risk = rng.choice(RISKS)
        tags = rng.sample(TAG_POOL, rng.randint(0, 3))
        # "00042" is the rare keyword: only the asset numbered 42 carries it.
        tags.append(f"lot-{index:05d}")
        self.tags = tags
        self.attributes = None
        if rng.random() < 0.7:
            attributes = {"ticker": f"BA{index:04d}", "note": rng.choice(["", "rebalanced", "inherited", "gift"])}
            if rng.random() < 0.3:
                attributes["targets"] = {"weight": round(rng.uniform(0.01, 0.2), 3)}
            self.attributes = json.dumps(attributes, separators=(",", ":"))
        if self.cash_like:
            self.quantity = round(rng.uniform(500, 250000), 2)
            self.price = 1.0
        else:
            self.quantity = round(rng.uniform(1, 2000), 4)
            self.price = round(rng.uniform(0.5, 900), 4)
        # Some positions end closed to zero.
        self.closes = rng.random() < 0.12

    def step(self, rng, last):
        """Moves the position to its next snapshot: buys, sales, closing and reopening."""
        if self.cash_like:
            if self.liability:
                self.quantity = max(0.0, round(self.quantity * rng.uniform(0.95, 1.01), 2))
            else:
                self.quantity = round(max(0.0, self.quantity + rng.uniform(-0.1, 0.12) * self.quantity), 2)
        else:
            self.price = round(max(0.01, self.price * rng.uniform(0.9, 1.12)), 4)
            roll = rng.random()
            if self.quantity == 0:
                if roll < 0.3:
                    self.quantity = round(rng.uniform(1, 500), 4)  # reopened
            elif roll < 0.2:
                self.quantity = round(self.quantity * rng.uniform(1.05, 1.4), 4)  # buy
            elif roll < 0.35:
                self.quantity = round(self.quantity * rng.uniform(0.5, 0.95), 4)  # sale
            elif roll < 0.38:
                self.quantity = 0.0  # sold out
        if last and self.closes:
            self.quantity = 0.0

    def to_json(self, rng, last_value, last_time, latest_time):
        fields = [
            f'"id":{q(self.id)}',
            f'"category_id":{q(self.category_id)}',
            f'"name":{q(self.name)}',
            f'"currency":{q(self.currency)}',
            f'"current_quantity":{self.quantity!r}',
            f'"current_unit_price":{self.price!r}',
            f'"current_market_value":{round(self.quantity * self.price, 2)!r}',
            f'"status":{q(self.status)}',
            f'"nature":{q("liability" if self.liability else "asset")}',
            f'"liquidity":{q(self.liquidity)}',
            f'"risk":{q(self.risk)}',
            f'"tags":{json.dumps(self.tags, ensure_ascii=False)}',
        ]
        if self.attributes is not None:
            fields.append(f'"attributes":{q(self.attributes)}')
        elif rng.random() < 0.5:
            fields.append('"attributes":null')
        # Older exports leave out the derived figures; the import recomputes them.
        if rng.random() < 0.6:
            invested = round(self.quantity * self.price * rng.uniform(0.7, 1.1), 2)
            fields += [
                f'"current_base_market_value":{round(self.quantity * self.price * float(self.rate), 2)!r}',
                f'"adjusted_cost_basis":{invested!r}',
                f'"adjusted_cost_basis_base":{round(invested * float(self.rate), 2)!r}',
                f'"realized_pnl":{round(rng.uniform(-500, 1500), 2)!r}',
                '"realized_pnl_base":0',
                f'"cumulative_invested":{invested!r}',
                '"cumulative_invested_base":0.0',
                f'"cumulative_withdrawn":{round(rng.uniform(0, 800), 2)!r}',
                '"cumulative_withdrawn_base":0.0',
            ]
        if last_time is not None:
            fields.append(f'"last_snapshot_value":{last_value!r}')
            fields.append(f'"last_snapshot_time":{q(last_time)}')
        if latest_time is not None:
            fields.append(f'"latest_snapshot_time":{q(latest_time)}')
        fields.append(f'"created_at":{q("2024-12-01 09:00:00")}')
        return "{" + ",".join(fields) + "}"


def write_dataset(path, snapshots, seed):
    rng = random.Random(seed)
    institutions = []
    categories = []
    for sort_order, (kind, name, category_names) in enumerate(INSTITUTIONS):
        institution = {
            "id": make_uuid(rng),
            "name": name,
            "institution_type": kind,
            "sort_order": sort_order,
            "is_visible": sort_order % 5 != 4,
        }
        roll = rng.random()
        if roll < 0.6:
            institution["icon"] = f"icons/{kind}.png"
        elif roll < 0.8:
            institution["icon"] = None
        institutions.append(institution)
        for category_order, category_name in enumerate(category_names):
            categories.append({
                "id": make_uuid(rng),
                "institution_id": institution["id"],
                "name": category_name,
                "sort_order": category_order,
                "_kind": kind,
            })

    asset_total = asset_count_for(snapshots)
    assets = []
    for index in range(1, asset_total + 1):
        # Every category gets an asset before any gets a second one.
        category = categories[(index - 1) % len(categories)] if index <= len(categories) else rng.choice(categories)
        assets.append(Asset(rng, index, category, category["_kind"]))
    if asset_total < 42:
        assets[-1].tags.append("ref-00042")  # small datasets still have one rare hit
    counts = split_snapshots(rng, snapshots, asset_total) if snapshots > 0 else [0] * asset_total

    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write('{\n"version":"1.4.0",\n"timestamp":"2026-07-01T12:00:00+08:00",\n"base_currency":"USD",\n')
        out.write('"institutions":[\n')
        out.write(",\n".join(json.dumps(i, ensure_ascii=False, separators=(",", ":")) for i in institutions))
        out.write('\n],\n"categories":[\n')
        out.write(",\n".join(
            json.dumps({k: v for k, v in c.items() if not k.startswith("_")}, ensure_ascii=False,
                       separators=(",", ":"))
            for c in categories))

        # Snapshots are made first so each asset's record can carry its last
        # two snapshot dates; they go to a side list of lines only per asset.
        out.write('\n],\n"snapshots":[\n')
        first = True
        asset_lines = []
        for asset, count in zip(assets, counts):
            days = pick_days(rng, count, wants_range_ends=asset.index % 3 == 1)
            previous = (None, None)
            latest = (None, None)
            for position, day_offset in enumerate(days):
                asset.step(rng, last=position == len(days) - 1)
                day = FIRST_DAY + datetime.timedelta(days=day_offset)
                amount = asset.quantity * asset.price
                fields = [
                    f'"id":{q(make_uuid(rng))}',
                    f'"asset_id":{q(asset.id)}',
                    f'"snapshot_date":"{day.isoformat()}"',
                    f'"quantity":{decimal_value(rng, asset.quantity, 4)}',
                    f'"unit_price":{decimal_value(rng, asset.price, 4)}',
                    f'"amount":{decimal_value(rng, amount, 2)}',
                    f'"currency":{q(asset.currency)}',
                    f'"exchange_rate":{q(asset.rate) if rng.random() < 0.9 else asset.rate}',
                ]
                roll = rng.random()
                if roll < 0.1:
                    fields.append(f'"note":{q(rng.choice(["monthly statement", "rebalance", "dividend reinvested"]))}')
                elif roll < 0.2:
                    fields.append('"note":null')
                stamp = f"{day.isoformat()} {rng.randrange(24):02d}:{rng.randrange(60):02d}:00"
                fields.append(f'"created_at":"{stamp}"')
                fields.append(f'"updated_at":"{stamp}"')
                out.write(("" if first else ",\n") + "{" + ",".join(fields) + "}")
                first = False
                previous = latest
                latest = (round(amount, 2), day.isoformat())
            asset_lines.append(asset.to_json(rng, previous[0], previous[1], latest[1]))

        out.write('\n],\n"assets":[\n')
        out.write(",\n".join(asset_lines))

        out.write('\n],\n"life_events":[\n')
        event_total = max(3, min(200, snapshots // 2000))
        titles = ["Moved to a new city", "Started a new job", "Bought a home", "Child born", "Paid off car loan",
                  "Sabbatical", "Inheritance received", "Retirement plan opened"]
        events = []
        for _ in range(event_total):
            day = FIRST_DAY + datetime.timedelta(days=rng.randrange(DAY_COUNT))
            event = [
                f'"id":{q(make_uuid(rng))}',
                f'"event_date":"{day.isoformat()}"',
                f'"title":{q(rng.choice(titles))}',
            ]
            roll = rng.random()
            if roll < 0.5:
                event.append(f'"description":{q("Noted for the timeline: " + rng.choice(titles).lower())}')
            elif roll < 0.7:
                event.append('"description":null')
            created = offset_datetime(rng, day)
            event.append(f'"created_at":"{created}"')
            event.append(f'"updated_at":"{offset_datetime(rng, day)}"')
            events.append("{" + ",".join(event) + "}")
        out.write(",\n".join(events))
        out.write("\n]\n}\n")
    return asset_total


def parse_sizes(text):
    sizes = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        try:
            value = int(part)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a snapshot count: {part!r}")
        if value < 0:
            raise argparse.ArgumentTypeError(f"not a snapshot count: {part!r}")
        sizes.append(value)
    if not sizes:
        raise argparse.ArgumentTypeError("no size given")
    return sizes


def main(argv):
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description="Write deterministic sample datasets bench_<n>.json.")
    parser.add_argument("--sizes", type=parse_sizes, default=[200, 2000, 20000],
                        help="comma-separated snapshot counts, one dataset each (default 200,2000,20000)")
    parser.add_argument("--out", type=pathlib.Path, default=here / "out",
                        help="output folder (default scripts/bench/out)")
    parser.add_argument("--seed", type=int, default=20260301, help="random seed (default 20260301)")
    args = parser.parse_args(argv)

    args.out.mkdir(parents=True, exist_ok=True)
    for number, size in enumerate(args.sizes, start=1):
        path = args.out / f"bench_{number}.json"
        assets = write_dataset(path, size, args.seed + size)
        print(f"wrote {path}: {size} snapshots, {assets} assets", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
