-- The study server's schema: studies with the question sets they take, one-time enrolment
-- codes, enrolled devices (tokens kept only as hashes), and every revision of every survey.
CREATE TABLE study (
    id bigserial PRIMARY KEY,
    name text NOT NULL UNIQUE,
    created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE study_question_set (
    study_id bigint NOT NULL REFERENCES study (id),
    name text NOT NULL,
    PRIMARY KEY (study_id, name)
);

CREATE TABLE enrolment (
    code_hash text PRIMARY KEY,
    study_id bigint NOT NULL REFERENCES study (id),
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz NOT NULL,
    used_at timestamptz
);

CREATE TABLE device (
    id bigserial PRIMARY KEY,
    study_id bigint NOT NULL REFERENCES study (id),
    label text NOT NULL,
    token_hash text NOT NULL UNIQUE,
    enrolled_at timestamptz NOT NULL DEFAULT now(),
    revoked_at timestamptz,
    last_upload_at timestamptz
);

CREATE TABLE survey (
    uuid uuid PRIMARY KEY,
    study_id bigint NOT NULL REFERENCES study (id),
    device_id bigint NOT NULL REFERENCES device (id),
    question_set text NOT NULL,
    current_revision integer NOT NULL,
    current_hash text,
    first_received_at timestamptz NOT NULL DEFAULT now(),
    last_received_at timestamptz NOT NULL DEFAULT now()
);

-- The document is kept as the canonical text the device sent, so what is stored can be
-- compared byte for byte with what the device holds.
CREATE TABLE survey_revision (
    uuid uuid NOT NULL REFERENCES survey (uuid),
    revision integer NOT NULL,
    content_hash text NOT NULL,
    document text NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (uuid, revision)
);

CREATE INDEX survey_device ON survey (device_id);
CREATE INDEX survey_study_set ON survey (study_id, question_set);
