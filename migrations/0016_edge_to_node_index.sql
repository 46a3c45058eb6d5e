-- edge target index
-- Incoming links of a memo (its backlinks, and the cascade when it is deleted) are read by
-- target; the unique index only serves reads by source.
CREATE INDEX IF NOT EXISTS `edge_to_node_id_idx` ON `edge` (`to_node_id`);
